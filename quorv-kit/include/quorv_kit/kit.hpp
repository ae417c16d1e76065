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

// Fields: the field frame, secret reveal, status line, shortcut key caps and
// texts, the text field and the search field.
#include "quorv_kit/fields.hpp"
#include "quorv_kit/search_field.hpp"

// Settings rows, dividers, the empty state, framed card headers, the title
// strip; card frames, their bodies and the tone caption.
#include "quorv_kit/cards.hpp"
#include "quorv_kit/rows.hpp"

// Toggle switch, segmented control, progress bar, select field and popup, and their painters and contents.
#include "quorv_kit/input_content.hpp"
#include "quorv_kit/input_painters.hpp"
#include "quorv_kit/progress.hpp"
#include "quorv_kit/segmented.hpp"
#include "quorv_kit/select.hpp"
#include "quorv_kit/toggle.hpp"

// Dialog timelines; the modal window and the dialog sheet, their painters and contents.
#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/dialogs.hpp"

// Information rows and messages; the About panel, copy button, pills and links;
// the decision dialog, the typed confirmation and the About sheet.
#include "quorv_kit/about.hpp"
#include "quorv_kit/confirm.hpp"
#include "quorv_kit/info.hpp"
#include "quorv_kit/typed_phrase.hpp"

// Menus: keyboard navigation, rows and style, titles with their popups, the menu bar.
#include "quorv_kit/menus.hpp"

// Split panes; the borderless window's drag, resize zones and buttons; toast stacks; the status bar.
#include "quorv_kit/native_window.hpp"
#include "quorv_kit/split_pane.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_kit/toast_stack.hpp"
#include "quorv_kit/window_controls.hpp"
