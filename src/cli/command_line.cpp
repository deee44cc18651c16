/*
 * Parses the arguments after a command name against its CommandSpec. Words of three or more
 * characters that start with two dashes are looked up among the spec's options. Such an option
 * takes its value inline after =, from the next argument, or not at all when its value_name is
 * empty. Every other word, and every word after the end-of-options marker, is positional, and the
 * positional count must match the spec exactly. command_help lays out a spec's usage, summary and
 * option table, and parse_count reads a non-negative integer option value.
 */
#include "cli/command_line.h"

#include <charconv>

std::optional<std::string> CommandLine::value(const std::string& name) const {
    auto it = options.find(name);
    // An option absent from the map gives nothing, while a flag that is present gives an empty
    // string, so has() rather than value() tells whether a flag was set.
    if (it == options.end()) return std::nullopt;
    return it->second;
}

namespace {

const OptionSpec* find_option(const CommandSpec& spec, const std::string& name) {
    for (const auto& o : spec.options)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

std::optional<CommandLine> parse_command_line(const CommandSpec& spec,
                                              const std::vector<std::string>& args,
                                              std::string& error) {
    CommandLine cl;
    cl.spec = &spec;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_ended && a == kEndOfOptions) {
            options_ended = true;
        } else if (!options_ended && a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a;
            std::optional<std::string> inline_value;
            // Only the first = splits, so "--sheet=a=b" gives the name "--sheet" and the value
            // "a=b".
            if (auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                inline_value = a.substr(eq + 1);
            }
            const OptionSpec* o = find_option(spec, name);
            if (!o) {
                error = "unknown option " + name;
                return std::nullopt;
            }
            if (o->value_name.empty()) {
                if (inline_value) {
                    error = "option " + name + " takes no value";
                    return std::nullopt;
                }
                cl.options[name] = "";
            } else if (inline_value) {
                cl.options[name] = *inline_value;
            } else if (i + 1 < args.size()) {
                // The next argument is used as the value even when it starts with dashes, so
                // "--sheet --json" sets the sheet to "--json".
                cl.options[name] = args[++i];
            } else {
                error = "option " + name + " needs a value (" + o->value_name + ")";
                return std::nullopt;
            }
        } else {
            cl.positional.push_back(a);
        }
    }
    if (cl.positional.size() != spec.positional.size()) {
        // Names the first missing or the first surplus positional: with spec {WORKBOOK, OUT.xls}
        // and one argument given, the error is "missing OUT.xls".
        error = cl.positional.size() < spec.positional.size()
                    ? "missing " + spec.positional[cl.positional.size()]
                    : "unexpected argument " + cl.positional[spec.positional.size()];
        return std::nullopt;
    }
    return cl;
}

std::string command_help(const CommandSpec& spec) {
    std::string out =
        "usage: xls2dbf " + spec.name + " " + spec.usage + "\n\n" + spec.summary + "\n";
    if (!spec.options.empty()) {
        out += "\noptions:\n";
        for (const auto& o : spec.options) {
            std::string left = "  " + o.name + (o.value_name.empty() ? "" : " " + o.value_name);
            // Pads the option column to 24 characters; a longer entry instead gets two blanks
            // before its help.
            if (left.size() < 24)
                left.resize(24, ' ');
            else
                left += "  ";
            out += left + o.help + "\n";
        }
    }
    return out;
}

std::optional<long long> parse_count(const std::string& text) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text, trailing characters ("12x"), overflow and negatives are all refused; from_chars
    // also takes no leading + or blank.
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}
