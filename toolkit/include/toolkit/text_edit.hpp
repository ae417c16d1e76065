#pragma once
// A single-line text editor (editing operations from stb_textedit). Its cursor
// and undo history live in the id store under the editor's id: callers can
// load them, change them and store them back.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/ui.hpp"

namespace toolkit {

// Cursor positions in characters (code points): primary moves, secondary anchors the selection.
struct CCursorRange {
    std::size_t primary = 0;
    std::size_t secondary = 0;

    static constexpr CCursorRange one(std::size_t at) { return {at, at}; }
    constexpr bool is_empty() const { return primary == secondary; }
    constexpr std::size_t min() const { return primary < secondary ? primary : secondary; }
    constexpr std::size_t max() const { return primary < secondary ? secondary : primary; }
    friend constexpr bool operator==(const CCursorRange&, const CCursorRange&) = default;
};

// Snapshots of (cursor, text) to go back to.
struct TextEditUndoer {
    std::vector<std::pair<CCursorRange, std::string>> undos;
    std::vector<std::pair<CCursorRange, std::string>> redos;

    // Records a state to return to (a repeat of the last one is kept once).
    void push(CCursorRange cursor, std::string text) {
        if (!undos.empty() && undos.back().second == text) return;
        undos.emplace_back(cursor, std::move(text));
        redos.clear();
    }
    bool has_undo() const { return !undos.empty(); }
};

struct TextEditState {
    std::optional<CCursorRange> cursor;
    TextEditUndoer undoer;
    std::optional<std::string> ime_preedit;  // composition shown at the cursor, not yet in the text

    static std::optional<TextEditState> load(const Context& ctx, Id id);
    void store(const Context& ctx, Id id) const;
};

struct TextEditOutput {
    Response response;
    TextEditState state;
    Rect text_rect;  // where the text is drawn
    bool submitted = false;  // Enter ended the edit
};

std::size_t char_count(std::string_view utf8);

class TextEdit {
public:
    static TextEdit singleline(std::string& text) { return TextEdit(text); }

    TextEdit&& id(Id id) && { id_ = id; return std::move(*this); }
    TextEdit&& id_salt(std::string_view salt) && { salt_ = std::string(salt); return std::move(*this); }
    TextEdit&& font(FontId f) && { font_ = std::move(f); return std::move(*this); }
    TextEdit&& desired_width(float w) && { desired_width_ = w; return std::move(*this); }
    TextEdit&& margin(Margin m) && { margin_ = m; return std::move(*this); }
    TextEdit&& hint_text(std::string h) && { hint_ = std::move(h); return std::move(*this); }
    TextEdit&& hint_color(Color32 c) && { hint_color_ = c; return std::move(*this); }
    TextEdit&& password(bool on) && { password_ = on; return std::move(*this); }
    TextEdit&& frame(bool on) && { frame_ = on; return std::move(*this); }
    TextEdit&& interactive(bool on) && { interactive_ = on; return std::move(*this); }
    TextEdit&& text_color(Color32 c) && { text_color_ = c; return std::move(*this); }

    TextEditOutput show(Ui& ui);

private:
    explicit TextEdit(std::string& text) : text_(&text) {}

    std::string* text_;
    std::optional<Id> id_;
    std::optional<std::string> salt_;
    std::optional<FontId> font_;
    std::optional<float> desired_width_;
    Margin margin_ = Margin::symmetric(4.0f, 2.0f);
    std::string hint_;
    std::optional<Color32> hint_color_;
    std::optional<Color32> text_color_;
    bool password_ = false;
    bool frame_ = true;
    bool interactive_ = true;
};

}  // namespace toolkit
