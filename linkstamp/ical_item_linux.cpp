#include "ical_item_linux.h"

#include <libical/ical.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace linkstamp {
namespace {

struct ComponentFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct Parsed {
  Component calendar;
  icalcomponent* item = nullptr;  // owned by calendar
  bool isReminder = false;
};

// libical drops a URL line with an empty value and leaves this error in its
// place. That line said "no link", which the saved link replaces anyway, so
// it alone does not stop a rewrite.
constexpr std::string_view kEmptyURLError = "No value for URL property.";

bool isEmptyURLError(icalproperty* error) {
  const char* text = icalproperty_get_xlicerror(error);
  return text != nullptr && std::string_view(text).starts_with(kEmptyURLError);
}

int emptyURLErrors(icalcomponent* item) {
  int count = 0;
  for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_XLICERROR_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(item, ICAL_XLICERROR_PROPERTY)) {
    if (isEmptyURLError(p)) ++count;
  }
  return count;
}

void removeEmptyURLErrors(icalcomponent* item) {
  std::vector<icalproperty*> found;
  for (icalproperty* p = icalcomponent_get_first_property(item, ICAL_XLICERROR_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(item, ICAL_XLICERROR_PROPERTY)) {
    if (isEmptyURLError(p)) found.push_back(p);
  }
  for (icalproperty* p : found) {
    icalcomponent_remove_property(item, p);
    icalproperty_free(p);
  }
}

std::optional<Parsed> parse(const std::string& bytes) {
  // libical reads up to the first NUL; a file with one in it would be read
  // only in part, so it is no item.
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  Parsed parsed;
  parsed.calendar.reset(icalparser_parse_string(bytes.c_str()));
  // Several top-level components come back wrapped in an XROOT.
  if (!parsed.calendar || icalcomponent_isa(parsed.calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
    return std::nullopt;
  }
  int todos = 0;
  int events = 0;
  for (icalcomponent* child = icalcomponent_get_first_component(parsed.calendar.get(), ICAL_ANY_COMPONENT);
       child != nullptr;
       child = icalcomponent_get_next_component(parsed.calendar.get(), ICAL_ANY_COMPONENT)) {
    icalcomponent_kind kind = icalcomponent_isa(child);
    if (kind == ICAL_VTODO_COMPONENT) {
      ++todos;
      parsed.item = child;
    } else if (kind == ICAL_VEVENT_COMPONENT) {
      ++events;
      parsed.item = child;
    }
  }
  if (todos + events != 1) return std::nullopt;
  parsed.isReminder = todos == 1;
  return parsed;
}

icalproperty* firstProperty(icalcomponent* item, icalproperty_kind kind) {
  return icalcomponent_get_first_property(item, kind);
}

std::optional<std::string> text(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ItemFields fieldsOf(const Parsed& parsed) {
  ItemFields fields;
  fields.isReminder = parsed.isReminder;
  // These getters return the value's own storage, not libical's scratch ring.
  if (icalproperty* uid = firstProperty(parsed.item, ICAL_UID_PROPERTY)) {
    fields.uid = text(icalproperty_get_uid(uid));
  }
  if (icalproperty* description = firstProperty(parsed.item, ICAL_DESCRIPTION_PROPERTY)) {
    fields.notes = text(icalproperty_get_description(description));
  }
  if (icalproperty* url = firstProperty(parsed.item, ICAL_URL_PROPERTY)) {
    const char* value = icalproperty_get_url(url);
    if (value != nullptr && *value != '\0') fields.url = std::string(value);
  }
  fields.rewritable =
      icalcomponent_count_errors(parsed.calendar.get()) == emptyURLErrors(parsed.item);
  return fields;
}

}  // namespace

void prepareIcalForThreads() {
  static std::once_flag once;
  std::call_once(once, [] { icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL); });
}

std::optional<ItemFields> parseItem(const std::string& bytes) {
  std::optional<Parsed> parsed = parse(bytes);
  if (!parsed) return std::nullopt;
  return fieldsOf(*parsed);
}

std::optional<std::string> reminderWithURL(const std::string& bytes, const std::string& url) {
  std::optional<Parsed> parsed = parse(bytes);
  if (!parsed || !parsed->isReminder) return std::nullopt;
  ItemFields before = fieldsOf(*parsed);
  if (!before.rewritable) return std::nullopt;

  removeEmptyURLErrors(parsed->item);
  if (icalproperty* existing = firstProperty(parsed->item, ICAL_URL_PROPERTY)) {
    icalproperty_set_url(existing, url.c_str());
  } else {
    icalcomponent_add_property(parsed->item, icalproperty_new_url(url.c_str()));
  }
  char* serialised = icalcomponent_as_ical_string_r(parsed->calendar.get());
  if (serialised == nullptr) return std::nullopt;
  std::string result(serialised);
  std::free(serialised);

  // A value that libical cannot write faithfully (a line break in the link,
  // say) would change what the file says; such a result is never stored.
  std::optional<ItemFields> after = parseItem(result);
  if (!after || !after->isReminder || !after->rewritable || after->url != url ||
      after->uid != before.uid || after->notes != before.notes) {
    return std::nullopt;
  }
  return result;
}

}  // namespace linkstamp
