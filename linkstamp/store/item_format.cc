#include "item_format.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "content_lines.h"
#include "valid_utf8.h"

namespace linkstamp {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Where the parts of an item sit: only the lines a save needs are kept, not
// every line, which for a file of many short properties would cost a few
// times the file's size.
struct Layout {
  ItemFields fields;
  std::optional<ical::ContentLine> url;  // the item's first URL line
  std::size_t itemEnd = kNone;           // where the item's END line begins
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<Layout> layoutOf(std::string_view bytes) {
  // A NUL has no place in a content line, and text handed out must not hide one.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  Layout layout;
  layout.fields.rewritable = true;
  std::vector<std::string> open;  // names of the open components, upper case
  bool calendarClosed = false;
  int items = 0;
  bool inItem = false;
  std::optional<ical::ContentLine> uid;
  ical::ContentLine line;
  for (std::size_t at = 0; at < bytes.size();) {
    at = ical::readContentLine(bytes, at, line);
    // Every field may go into a reply, which is JSON text, so each line must
    // be UTF-8 once unfolded (a fold may split a character). Checked in place.
    Utf8Pieces text;
    ical::forEachUnfoldedPiece(bytes, line.begin, line.contentEnd, [&](std::string_view piece) { text.add(piece); });
    if (!text.valid()) return std::nullopt;
    if (line.blank) continue;
    if (!line.wellFormed) {
      layout.fields.rewritable = false;
      continue;
    }
    if (ical::sameName(line.name, "BEGIN")) {
      std::string kind = upper(ical::valueOf(bytes, line));
      if (open.empty()) {
        if (calendarClosed || kind != "VCALENDAR") return std::nullopt;
      } else if (open.size() == 1 && (kind == "VTODO" || kind == "VEVENT")) {
        if (++items > 1) return std::nullopt;
        layout.fields.isReminder = kind == "VTODO";
        inItem = true;
      }
      open.push_back(std::move(kind));
    } else if (ical::sameName(line.name, "END")) {
      if (open.empty() || upper(ical::valueOf(bytes, line)) != open.back()) return std::nullopt;
      if (inItem && open.size() == 2) {
        inItem = false;
        layout.itemEnd = line.begin;
      }
      open.pop_back();
      if (open.empty()) calendarClosed = true;
    } else if (open.empty()) {
      return std::nullopt;  // a property outside any component
    } else if (inItem && open.size() == 2) {
      // The item's own properties; those of its alarms do not count.
      if (!uid && ical::sameName(line.name, "UID")) uid = line;
      if (!layout.fields.notesAt && ical::sameName(line.name, "DESCRIPTION")) {
        layout.fields.notesAt = ValueSpan{line.valueBegin, line.contentEnd};
      }
      if (!layout.url && ical::sameName(line.name, "URL")) layout.url = line;
    }
  }
  if (!calendarClosed || !open.empty() || items != 1) return std::nullopt;
  if (uid) layout.fields.uid = ical::unescapeText(ical::valueOf(bytes, *uid));
  // A URL value is a link, which is never escaped.
  if (layout.url) {
    std::string url = ical::valueOf(bytes, *layout.url);
    if (!url.empty()) {
      layout.fields.url = std::move(url);
      layout.fields.urlAt = ValueSpan{layout.url->valueBegin, layout.url->contentEnd};
    }
  }
  return layout;
}

bool sameValueBytes(std::string_view a, const std::optional<ValueSpan>& atA, std::string_view b,
                    const std::optional<ValueSpan>& atB) {
  if (!atA || !atB) return !atA && !atB;
  return a.substr(atA->begin, atA->end - atA->begin) == b.substr(atB->begin, atB->end - atB->begin);
}

bool writableLink(std::string_view url) {
  if (url.empty()) return false;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::optional<ItemFields> parseItem(std::string_view bytes) {
  std::optional<Layout> layout = layoutOf(bytes);
  if (!layout) return std::nullopt;
  return std::move(layout->fields);
}

std::optional<std::string> notesIn(std::string_view bytes, const ItemFields& fields) {
  if (!fields.notesAt) return std::nullopt;
  std::string value;
  // At most the span's size: grown piece by piece instead, the notes would
  // be copied as they grow, briefly holding them twice.
  value.reserve(fields.notesAt->end - fields.notesAt->begin);
  ical::forEachUnfoldedPiece(bytes, fields.notesAt->begin, fields.notesAt->end,
                             [&](std::string_view piece) { value.append(piece); });
  return ical::unescapeText(std::move(value));
}

std::optional<std::string> urlIn(std::string_view bytes, const ItemFields& fields) {
  if (!fields.urlAt) return std::nullopt;
  std::string value;
  value.reserve(fields.urlAt->end - fields.urlAt->begin);
  ical::forEachUnfoldedPiece(bytes, fields.urlAt->begin, fields.urlAt->end,
                             [&](std::string_view piece) { value.append(piece); });
  return value;
}

bool urlIs(std::string_view bytes, const ItemFields& fields, std::string_view url) {
  if (!fields.urlAt) return false;
  bool same = true;
  ical::forEachUnfoldedPiece(bytes, fields.urlAt->begin, fields.urlAt->end, [&](std::string_view piece) {
    same = same && url.substr(0, piece.size()) == piece;
    if (same) url.remove_prefix(piece.size());
  });
  return same && url.empty();
}

std::optional<std::string> reminderWithURL(std::string_view bytes, std::string_view url, ItemFields* resultFields) {
  std::optional<Layout> layout = layoutOf(bytes);
  if (!layout || !layout->fields.isReminder || !layout->fields.rewritable || !writableLink(url)) {
    return std::nullopt;
  }
  std::size_t from = 0;
  std::size_t to = 0;
  std::string property;
  if (layout->url) {
    const ical::ContentLine& line = *layout->url;
    from = line.begin;
    to = line.end;
    // A URL line is always followed by the item's END line, so it has a break.
    property = ical::fold(line.head + ":" + std::string(url), line.lineBreak);
  } else {
    // Just before END:VTODO, with the break that ends the line before it.
    from = to = layout->itemEnd;
    std::string_view lineBreak = from >= 2 && bytes.substr(from - 2, 2) == "\r\n" ? "\r\n" : "\n";
    property = ical::fold("URL:" + std::string(url), lineBreak);
  }
  std::string result;
  result.reserve(bytes.size() + property.size());
  result.append(bytes.substr(0, from));
  result.append(property);
  result.append(bytes.substr(to));

  // What is stored must read back as the same reminder carrying the link.
  // Notes written with the very same bytes read the same, so their bytes are
  // compared where they stand rather than taken out twice.
  std::optional<ItemFields> after = parseItem(result);
  if (!after || !after->isReminder || !after->rewritable || after->url != url || after->uid != layout->fields.uid ||
      !sameValueBytes(bytes, layout->fields.notesAt, result, after->notesAt)) {
    return std::nullopt;
  }
  if (resultFields != nullptr) *resultFields = std::move(*after);
  return result;
}

std::optional<std::string> reminderWithoutURL(std::string_view bytes, ItemFields* resultFields) {
  std::optional<Layout> layout = layoutOf(bytes);
  if (!layout || !layout->fields.isReminder || !layout->fields.rewritable || !layout->url) return std::nullopt;
  // A URL line is always followed by the item's END line, so its end is
  // the start of the next line: the property goes with its break.
  const ical::ContentLine& line = *layout->url;
  std::string result;
  result.reserve(bytes.size() - (line.end - line.begin));
  result.append(bytes.substr(0, line.begin));
  result.append(bytes.substr(line.end));

  std::optional<ItemFields> after = parseItem(result);
  if (!after || !after->isReminder || !after->rewritable || after->url || after->uid != layout->fields.uid ||
      !sameValueBytes(bytes, layout->fields.notesAt, result, after->notesAt)) {
    return std::nullopt;
  }
  if (resultFields != nullptr) *resultFields = std::move(*after);
  return result;
}

}  // namespace linkstamp
