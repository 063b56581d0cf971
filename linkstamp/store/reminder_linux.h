#pragma once
// The items that the Linux store hands out: a reminder (a VTODO file) that
// remembers where it came from and the exact bytes it was read from, and an
// item of another kind (a VEVENT file).
#include <memory>
#include <optional>
#include <string>

#include "could_match.h"
#include "item_format.h"
#include "list_title_memo_linux.h"
#include "reminders_store.h"

namespace linkstamp {

// Shared by a store and everything it hands out, so that a save can tell
// its own reminders from any other.
struct StoreRoot {
  std::string path;
  // Each list's title as the store's reminders first told it (details()).
  std::shared_ptr<ListTitleMemo> titles = std::make_shared<ListTitleMemo>();
};

class LinuxReminder final : public Reminder {
 public:
  LinuxReminder(std::shared_ptr<const StoreRoot> root, std::string list, std::string identifier, std::string bytes,
                ItemFields fields)
      : root_(std::move(root)),
        list_(std::move(list)),
        identifier_(std::move(identifier)),
        bytes_(std::move(bytes)),
        fields_(std::move(fields)) {
    dropLink();
  }

  std::string calendarItemIdentifier() const override { return identifier_; }
  std::optional<std::string> calendarItemExternalIdentifier() const override { return fields_.uid; }
  std::optional<std::string> notes() const override { return notesIn(bytes_, fields_); }
  std::optional<std::string> URL() const override {
    if (clearing_) return std::nullopt;
    return newURL_ ? newURL_ : urlIn(bytes_, fields_);
  }
  void setURL(const Link& link) override {
    newURL_ = link.absoluteString();
    clearing_ = false;
  }
  void clearURL() override {
    newURL_.reset();
    clearing_ = true;
  }
  std::string calendarIdentifier() const override { return list_; }
  // From the bytes it was read from (or last saved), and its list's title
  // as the store first read it for one of its reminders: once a list for a
  // run, however many it reads back (reminder_details_linux.cpp).
  std::optional<ReminderDetails> details() const override;

  const StoreRoot* root() const { return root_.get(); }
  const std::string& list() const { return list_; }
  // Whether the next save takes the link off rather than writing one.
  bool clearing() const { return clearing_; }
  // The file's content when it was read or last saved, and its fields (the
  // link it carries, whatever setURL or clearURL has set since, is read
  // from the bytes: fields().url is none).
  const std::string& bytes() const { return bytes_; }
  const ItemFields& fields() const { return fields_; }
  void saved(std::string bytes, ItemFields fields) {
    bytes_ = std::move(bytes);
    fields_ = std::move(fields);
    dropLink();
    newURL_.reset();
    clearing_ = false;
  }

 private:
  // The link stays in the bytes alone, which hold it already.
  void dropLink() { fields_.url.reset(); }

  std::shared_ptr<const StoreRoot> root_;
  std::string list_;
  std::string identifier_;
  std::string bytes_;
  ItemFields fields_;
  // Set and not yet saved. Apart from the file's own link, so that a saved
  // reminder holds a link (which may be long) once, in its fields.
  std::optional<std::string> newURL_;
  bool clearing_ = false;  // set by clearURL, not yet saved
};

class LinuxOtherItem final : public CalendarItem {
 public:
  Reminder* asReminder() override { return nullptr; }
};

// The item held by fileName in the list open at listFd, or null when that
// file is missing or holds no item. With search texts, also null when the
// file certainly holds no reminder that those searches could match; such a
// file is not read field by field.
std::shared_ptr<CalendarItem> loadItem(const std::shared_ptr<const StoreRoot>& root, int listFd,
                                       const std::string& list, const std::string& fileName,
                                       const SearchTexts* searching = nullptr);

}  // namespace linkstamp
