/*
 * Parses numbers typed on the command line and attaches them to CLI11 options. ParseWholeNumber
 * and ParseNumber accept text only when std::from_chars reads every character and the value lies
 * from min to max. Each Add function registers a string option whose callback parses the text and
 * stores the value. On bad text the callback throws a CLI::ValidationError that names the option
 * by its longest form. AddSeconds, AddNumber and AddFraction differ only in range, the noun in the
 * message and the help's type name.
 */
#include "cli/NumberOptions.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

#include "model/Report.h"

namespace {

// The name CLI11 gives an option in its messages: its longest form.
std::string OptionName(const std::string& names) {
    std::string longest;
    size_t start = 0;
    // Splits on commas and keeps the longest piece, the first on a tie: "-s,--seconds" gives
    // "--seconds". The <= lets a trailing empty piece be read; the loop ends once end reaches
    // names.size().
    for (size_t end; start <= names.size(); start = end + 1) {
        end = names.find(',', start);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(start, end - start);
        if (name.size() > longest.size()) longest = name;
    }
    return longest;
}

} // namespace

std::optional<int> ParseWholeNumber(const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // at != end rejects trailing text: "100abc" and "40.5" stop at 'a' and '.'. Too large a value
    // gives result_out_of_range.
    if (error != std::errc() || at != end || value < min || value > max) return std::nullopt;
    return value;
}

std::optional<double> ParseNumber(const std::string& text, double min, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars parses "nan" and "inf"; a NaN fails both range comparisons, so without isfinite
    // it would pass.
    if (error != std::errc() || at != end || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

CLI::ValidationError WholeNumberError(const std::string& name, const std::string& text, int min, int max) {
    return CLI::ValidationError(name,
                                Format("%s is not a whole number from %d to %d", text.c_str(), min, max));
}

namespace {

CLI::Option* AddWhole(CLI::App* app, const std::string& name, std::function<void(int)> set, int min, int max,
                      const std::string& help) {
    // Worked out once here, so the callback keeps its own copy.
    const std::string shown = OptionName(name);
    return app
        ->add_option_function<std::string>(
            name,
            [set = std::move(set), shown, min, max](const std::string& text) {
                const auto value = ParseWholeNumber(text, min, max);
                // A ValidationError thrown from the callback makes CLI11 report a usage error.
                if (!value) throw WholeNumberError(shown, text, min, max);
                set(*value);
            },
            help)
        ->type_name("INT");
}

} // namespace

CLI::Option* AddWholeNumber(CLI::App* app, const std::string& name, int& target, int min, int max,
                            const std::string& help) {
    // target is held by reference and must outlive parsing.
    return AddWhole(
        app, name, [&target](int value) { target = value; }, min, max, help);
}

CLI::Option* AddWholeNumber(CLI::App* app, const std::string& name, std::optional<int>& target, int min,
                            int max, const std::string& help) {
    // target stays empty unless the option is given.
    return AddWhole(
        app, name, [&target](int value) { target = value; }, min, max, help);
}

namespace {

// An option that takes a number from min to max; what names the kind of number in the message.
CLI::Option* AddReal(CLI::App* app, const std::string& name, double& target, double min, double max,
                     const std::string& help, const char* what, const char* typeName) {
    const std::string shown = OptionName(name);
    return app
        ->add_option_function<std::string>(
            name,
            [&target, shown, min, max, what](const std::string& text) {
                const auto value = ParseNumber(text, min, max);
                if (!value)
                    throw CLI::ValidationError(
                        shown, Format("%s is not %s from %g to %g", text.c_str(), what, min, max));
                target = *value;
            },
            help)
        ->type_name(typeName);
}

} // namespace

CLI::Option* AddSeconds(CLI::App* app, const std::string& name, double& target, double min, double max,
                        const std::string& help) {
    return AddReal(app, name, target, min, max, help, "a number of seconds", "SECONDS");
}

CLI::Option* AddNumber(CLI::App* app, const std::string& name, double& target, double min, double max,
                       const std::string& help) {
    return AddReal(app, name, target, min, max, help, "a number", "NUMBER");
}

CLI::Option* AddFraction(CLI::App* app, const std::string& name, double& target, const std::string& help) {
    // Both ends are included: 0 and 1 are accepted.
    return AddReal(app, name, target, 0, 1, help, "a number", "F");
}
