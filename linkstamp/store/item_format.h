#pragma once
// One item file of the store, read exactly as its content lines say, and a
// reminder's link written by replacing only the bytes of its URL property.
// libical is not used here: it trims values on reading and writes the whole
// file anew, so it would change what the user wrote.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace linkstamp {

// Where a value stands in the file's bytes, folds still in.
struct ValueSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct ItemFields {
  bool isReminder = false;         // a VTODO; otherwise a VEVENT
  std::optional<std::string> uid;  // the first UID, unescaped
  // The first DESCRIPTION's value. The notes are taken out of the bytes only
  // when asked for (notesIn): they may be as large as the file, and a reader
  // that holds the bytes need not hold them twice.
  std::optional<ValueSpan> notesAt;
  std::optional<std::string> url;  // the first URL; none when absent or empty
  // Where that URL's value stands, when url is set: an item that keeps its
  // bytes takes the link out of them when asked (urlIn) rather than holding
  // a link, which may be as large as the file, twice.
  std::optional<ValueSpan> urlAt;
  // False when some line is no content line: the file was not read whole,
  // and a save, which must know it keeps everything, is refused.
  bool rewritable = false;
};

// The fields of a file that is exactly one VCALENDAR holding exactly one
// VTODO or one VEVENT among its direct components (others, such as time
// zones, may sit beside it), with every BEGIN matched by its END. None for
// anything else, which is no item at all.
std::optional<ItemFields> parseItem(std::string_view bytes);

// The notes of the item whose bytes gave fields, unescaped; none when it has
// no DESCRIPTION.
std::optional<std::string> notesIn(std::string_view bytes, const ItemFields& fields);

// The link of the item whose bytes gave fields, as url holds it; none when
// it has none. Whether that link is exactly url, compared where it stands.
std::optional<std::string> urlIn(std::string_view bytes, const ItemFields& fields);
bool urlIs(std::string_view bytes, const ItemFields& fields, std::string_view url);

// The same file with the reminder's first URL property replaced by one that
// carries url (its name and parameters kept as written), or, when it has
// none, with a URL line added just before its END:VTODO. The new property is
// folded at 75 octets and ends with the line break the file uses there;
// every other byte stays. None when the content is no rewritable reminder or
// url cannot be written as a link value (empty, or holding a control
// character). When given, resultFields receives the result's fields.
std::optional<std::string> reminderWithURL(std::string_view bytes, std::string_view url,
                                           ItemFields* resultFields = nullptr);

// The same file with the reminder's first URL property taken out: all of
// its folded lines, up to and with its line break; every other byte stays.
// None when the content is no rewritable reminder, it has no URL property,
// or the result would not read back as the same reminder carrying no link
// (another URL property after it would then count).
std::optional<std::string> reminderWithoutURL(std::string_view bytes, ItemFields* resultFields = nullptr);

}  // namespace linkstamp
