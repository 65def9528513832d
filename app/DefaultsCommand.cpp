#include "app/DefaultsCommand.h"

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyListJson.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <set>

namespace vantri {

namespace {

struct DefaultsOptions {
    std::string key;
    std::string value;
    bool asBool = false;
    bool asInt = false;
};

// Strings print as they are, so `$(vantri defaults read KEY)` gives the stored text back.
void printValue(const NSPropertyValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::cout << *s << '\n';
        return;
    }
    const auto j = propertyToJson(value);
    std::cout << (j ? j->dump() : std::get<NSOtherValue>(value).json) << '\n';
}

std::optional<bool> parseBool(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text == "true" || text == "yes" || text == "1") {
        return true;
    }
    if (text == "false" || text == "no" || text == "0") {
        return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseInt(const std::string& text) {
    std::int64_t n = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || ptr != last || first == last) {
        return std::nullopt;
    }
    return n;
}

int fail(const std::string& message, int code) {
    std::cerr << "vantri defaults: " << message << '\n';
    return code;
}

// What the store reported during this command: each problem is said once, in the tool's words.
struct Reported {
    std::set<std::string> messages;
    bool setAside = false;
};

Reported& reported() {
    static Reported r;
    return r;
}

NSUserDefaults& openStore() {
    NSUserDefaults::setProblemHandler([](NSUserDefaultsProblem problem, const std::string& text) {
        if (problem == NSUserDefaultsProblem::setAside) {
            reported().setAside = true;
        }
        if (reported().messages.insert(text).second) {
            fail(problem == NSUserDefaultsProblem::cannotWrite ? "could not save: " + text : text,
                 0);
        }
    });
    return NSUserDefaults::standardUserDefaults();
}

// A stored file that was refused (damaged, or over its limits) was moved aside and the command
// ran on defaults; the exit status tells scripts so.
void finish() {
    if (reported().setAside) {
        throw CLI::RuntimeError(2);
    }
}

int reportWrite(NSUserDefaults& defaults) {
    if (!defaults.synchronize()) {
        if (!reported().messages.contains(defaults.lastError())) {
            fail("could not save: " + defaults.lastError(), 1);
        }
        return 1;
    }
    return 0;
}

} // namespace

void addDefaultsCommand(CLI::App& app) {
    auto options = std::make_shared<DefaultsOptions>();
    CLI::App* defaults = app.add_subcommand(
        "defaults", "Read, write or delete the values the app keeps in the user's defaults");
    defaults->require_subcommand(1);

    CLI::App* read = defaults->add_subcommand("read", "Print one value, or every value as JSON");
    read->add_option("key", options->key, "The key to print");
    read->final_callback([options] {
        auto& store = openStore();
        if (options->key.empty()) {
            std::cout << propertiesToJsonText(store.dictionaryRepresentation());
            finish();
            return;
        }
        const auto value = store.objectForKey(options->key);
        if (!value) {
            finish();
            throw CLI::RuntimeError(fail("no value is stored under \"" + options->key + "\"", 1));
        }
        printValue(*value);
        finish();
    });

    CLI::App* write = defaults->add_subcommand("write", "Store a value (a string unless told)");
    write->add_option("key", options->key, "The key to store under")->required();
    write->add_option("value", options->value, "The value")->required();
    auto* asBool =
        write->add_flag("-b,--bool", options->asBool, "Store a boolean: true/false, yes/no or 1/0");
    write->add_flag("-i,--int", options->asInt, "Store an integer")->excludes(asBool);
    write->final_callback([options] {
        NSPropertyValue value = options->value;
        if (options->asBool) {
            const auto b = parseBool(options->value);
            if (!b) {
                throw CLI::RuntimeError(fail("--bool takes true, false, yes, no, 1 or 0, not \"" +
                                                 options->value + "\"",
                                             2));
            }
            value = *b;
        } else if (options->asInt) {
            const auto n = parseInt(options->value);
            if (!n) {
                throw CLI::RuntimeError(
                    fail("--int takes a whole number, not \"" + options->value + "\"", 2));
            }
            value = *n;
        }
        auto& store = openStore();
        store.setObjectForKey(value, options->key);
        if (const int code = reportWrite(store)) {
            throw CLI::RuntimeError(code);
        }
        finish();
    });

    CLI::App* remove = defaults->add_subcommand("delete", "Remove a stored value");
    remove->add_option("key", options->key, "The key to remove")->required();
    remove->final_callback([options] {
        auto& store = openStore();
        if (!store.objectForKey(options->key)) {
            finish();
            throw CLI::RuntimeError(fail("no value is stored under \"" + options->key + "\"", 1));
        }
        store.removeObjectForKey(options->key);
        if (const int code = reportWrite(store)) {
            throw CLI::RuntimeError(code);
        }
        finish();
    });
}

} // namespace vantri
