#pragma once

#include <map>
#include <string>

namespace velmora {

// The per-user record kept between runs: string values by key. The window keeps it
// in the platform's settings store, the tests in memory.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // False when the record cannot be opened at all; nothing is read or written then.
    virtual bool available() const = 0;
    // The stored text, or an empty text when the key is absent.
    virtual std::string value(const std::string& key) const = 0;
    // Stores the text; false when it could not be written (a read-only record).
    virtual bool set_value(const std::string& key, const std::string& text) = 0;
};

// A settings store in memory. `unavailable` models a record that cannot be opened,
// `read_only` one that can be read but not written.
class MemorySettings : public SettingsStore {
  public:
    bool available() const override { return !unavailable; }
    std::string value(const std::string& key) const override;
    bool set_value(const std::string& key, const std::string& text) override;

    std::map<std::string, std::string> values;
    bool unavailable = false;
    bool read_only = false;
};

// Opens a web page in a separate browser window.
class WebBrowser {
  public:
    virtual ~WebBrowser() = default;
    // False when no browser could be started for the address.
    virtual bool open_url(const std::string& address) = 0;
};

}  // namespace velmora
