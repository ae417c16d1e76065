#pragma once
// Wrapped text held to a number of rows: what does not fit ends the last
// row in "…". For captions in a fixed box, such as two rows under a knob.

#include <cstddef>
#include <memory>
#include <string_view>

#include "toolkit/context.hpp"
#include "toolkit/text.hpp"

namespace toolkit {

struct RowLimitedText {
    std::shared_ptr<const Galley> galley;
    bool elided = false;  // part of the text was cut
};

// The text wrapped at `wrap_width`; when that takes more than `max_rows` rows,
// the text of the first `max_rows` rows as wrapped, shortened from its end
// (in code points, trailing blanks dropped) until with "…" appended it still
// wraps into `max_rows` rows; "…" alone when nothing of it fits. No rows at
// all for max_rows 0. Layouts go through the context's per-frame cache.
RowLimitedText layout_text_max_rows(const Context& ctx, std::string_view text, const FontId& font, Color32 color,
                                    float wrap_width, std::size_t max_rows);

}  // namespace toolkit
