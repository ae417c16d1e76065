#pragma once
// The kit's search field: a rounded frame with a magnifier, the query with
// its placeholder, a shortcut hint as a key cap while the field is empty and
// unfocused, and a round clear button once there is text. Escape clears a
// query (undoably) and keeps focus, releases focus from an empty one, and
// leaves both alone while an input-method composition is open.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/control_size.hpp"
#include "toolkit/response.hpp"
#include "toolkit/text_edit.hpp"

namespace quorv_kit {

using toolkit::Id;
using toolkit::Response;
using toolkit::Ui;

struct SearchField {
    std::optional<float> width{};  // 280 when absent
    std::uint64_t id_salt = 0;   // with the ui's id: the field id
    std::string& query;
    std::string_view placeholder{};
    std::string_view clear_label{};  // the clear button's tooltip and accessible name
    std::optional<std::string_view> label{};  // the input's accessible name; else the placeholder
    std::optional<std::string_view> trailing_hint{};  // a shortcut shown as a key cap
    ControlSize size = ControlSize::Auto;
};

struct SearchFieldResponse {
    Response response{};   // of the inner input; changed when edited or cleared
    bool cleared = false;  // the field emptied the query itself (Escape or the clear button)
};

// The field id of a search field in `ui`, and the id of its inner input
// (field id + "input"), which holds focus while the field is being typed in.
Id search_field_id(const Ui& ui, std::uint64_t id_salt);
inline Id search_input_id(Id field) { return field.with("input"); }

SearchFieldResponse search_field(Ui& ui, const SearchField& field);

// Empties the query as an edit of the input's history, so that undo brings
// the text back.
void clear_search_text(const toolkit::Context& ctx, Id input_id, std::string& query);

// The editor inside the field: single line, no frame, the placeholder in its
// colour, as wide as `inner`, interactive while the ui is enabled.
toolkit::TextEditOutput search_field_editor(Ui& ui, std::string& query, Id editor_id, float font_size, toolkit::Rect inner,
                                            std::string_view placeholder, toolkit::Color32 placeholder_color);

}  // namespace quorv_kit
