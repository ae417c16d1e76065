#pragma once
// The kit's public surface in one include, by module.

// Records in the toolkit's store, and the menus' records.
#include "quorv_kit/records.hpp"
#include "quorv_kit/state.hpp"

// This frame's input, focus and the accessible names of inputs.
#include "quorv_kit/access.hpp"
#include "quorv_kit/input.hpp"

// How widgets describe themselves to assistive technology.
#include "quorv_kit/widget_info.hpp"

// Animated values and time effects.
#include "quorv_kit/animation.hpp"

// Theme, colours and geometry.
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/control_size.hpp"

// Languages, catalogs, dialog texts, number formatting and text utilities.
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_kit/text.hpp"

// Vector icons and the window-control buttons.
#include "quorv_kit/icons.hpp"

// Child scopes and boxed content, menu glue, activation keys, small painters and rows.
#include "quorv_kit/scopes.hpp"

// Tones, badges, icon tiles and tone glyphs; buttons and chips; notices and toast content.
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/notice.hpp"
#include "quorv_kit/tone.hpp"

// Split panes; the borderless window's drag, resize zones and buttons; toast stacks; the status bar.
#include "quorv_kit/native_window.hpp"
#include "quorv_kit/split_pane.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_kit/toast_stack.hpp"
#include "quorv_kit/window_controls.hpp"
