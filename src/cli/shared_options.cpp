/*
 * Registers command-line options that several commands share and stores their values in objects
 * the caller owns. Decimal numbers, thread counts and codec texts arrive as strings: a validator
 * parses the text first and reports what is wrong, then the store callback parses it again and
 * uses the result without a test. Check and callback must therefore go on using the same parser.
 * The options keep references to the settings, which have to outlive the parsing.
 */
#include "cli/shared_options.h"

#include <climits>

#include "avi/number_text.h"
#include "codec/catalogue.h"

namespace zembrel::cli {
namespace {

// Read with our own locale-free parser, not the stream conversions.
// `unit` names the value in the help text.
CLI::Validator DecimalNumber(bool nonNegative, const std::string& unit) {
  // CLI11 takes an empty string from a validator as acceptance and any other as the error text.
  return CLI::Validator(
      [nonNegative](std::string& text) -> std::string {
        std::optional<double> value = ReadDecimal(text);
        if (!value) return "not a decimal number: " + text;
        if (nonNegative && *value < 0) return "must not be negative: " + text;
        return "";
      },
      unit);
}

CLI::Validator ThreadCount() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::optional<int64_t> value = ReadInteger(text);
        // The upper limit lets AddThreadsOption narrow the value to int without loss; 0 is
        // refused, 1 is the smallest count.
        if (value && *value >= 1 && *value <= INT_MAX) return "";
        return "a thread count is a whole number of 1 or more, not " + text;
      },
      "N");
}

CLI::Option* AddDecimalOption(CLI::App& command, const std::string& name,
                              std::function<void(double)> store, const std::string& description,
                              bool nonNegative = false, const std::string& unit = "DECIMAL") {
  // The dereference relies on the check below, which CLI11 runs before the callback.
  return command
      .add_option_function<std::string>(
          name, [store](const std::string& text) { store(*ReadDecimal(text)); }, description)
      ->check(DecimalNumber(nonNegative, unit));
}

}  // namespace

void AddOracleParameterOptions(CLI::App& command, OracleSettings& settings) {
  command
      .add_option("--fps", settings.fps,
                  "The frame rate LOW and FAST have, for an original in another container whose "
                  "pictures were taken at it (default: its own)")
      ->check(CLI::Range(1, 1000));
  command.add_option("--oracle-file", settings.oracleFile,
                     "The oracle file that caches the measurements");
  AddDecimalOption(
      command, "--oracle-value", [&settings](double v) { settings.oracleValue = v; },
      "Bias in percent: positive favours LOW, negative FAST (default 5)");
  AddDecimalOption(
      command, "--comparison", [&settings](double v) { settings.comparisonValue = v; },
      "Tolerance per frame under which the smaller encoding wins; 0 is off (default 1)");
  // The only decimal here that refuses negative numbers; the bias and the tolerance are taken with
  // either sign.
  AddDecimalOption(
      command, "--max-size", [&settings](double v) { settings.maxSizeKBytes = v; },
      "Estimated size limit of the final AVI in KBytes (default: none)", true, "KBYTES");
  command.add_option("--save-project", settings.saveProject,
                     "Save the project (movies, parameters, encoding list) to this INI file");
  command.add_flag("--json", settings.json, "Print the intervals and rows as JSON");
}

void AddThreadsOption(CLI::App& command, std::function<void(int)> store) {
  command
      .add_option_function<std::string>(
          "--threads", [store](const std::string& text) { store(int(*ReadInteger(text))); },
          "Threads that measure and compress (default: one per processor core)")
      ->type_name("INT")
      ->check(ThreadCount());
}

void AddOracleChoiceOptions(CLI::App& command, OracleSettings& settings) {
  // The lambdas below capture the object this reference names, not the local name, so they stay
  // valid after the return for as long as `settings` lives.
  OracleChoices& choices = settings.choices;
  // The callback dereferences the lookup untested, so each word in the IsMember set must be one
  // MetricFromName knows. The same holds for --fit and FitFromName.
  command
      .add_option_function<std::string>(
          "--metric",
          [&choices](const std::string& word) { choices.metric = *MetricFromName(word); },
          "What the decision weighs: sad (sum of absolute differences, the default), psnr or ssim")
      ->check(CLI::IsMember({"sad", "psnr", "ssim"}));
  command
      .add_option_function<std::string>(
          "--fit", [&choices](const std::string& word) { choices.fit = *FitFromName(word); },
          "How --max-size is met: parts (the oracle's own, the default) or equal-slope")
      ->check(CLI::IsMember({"parts", "equal-slope"}));
  CLI::Option* target = AddDecimalOption(
      command, "--target-psnr",
      [&choices](double v) {
        // A flag of its own records that the option was given, since 0 dB is an accepted value and
        // could not mean "off".
        choices.target.on = true;
        choices.target.meanPsnr = v;
      },
      "The smallest final whose mean luma PSNR reaches this many dB", true, "DB");
  // A size limit and a quality target cannot be given together. The lookup finds --max-size only
  // if AddOracleParameterOptions has already run on this command; otherwise no exclusion is set.
  if (CLI::Option* size = command.get_option_no_throw("--max-size")) target->excludes(size);
  AddDecimalOption(
      command, "--min-psnr",
      [&choices](double v) {
        choices.target.minOn = true;
        choices.target.minPsnr = v;
      },
      "With --target-psnr: no frame below this many dB where either encoding keeps it", true, "DB")
      ->needs(target);
  command.add_option("--curve", settings.curve,
                     "Write the equal-slope fit's size-quality curve to this CSV file");
}

Result<CompressionOptions> ParseCodecText(const std::string& text) {
  // Preset names are compared first and must match exactly, so a preset wins over an options text
  // spelled the same. Any other text goes whole to the options parser, whose error becomes the
  // result.
  for (const CodecPreset& preset : CodecPresets()) {
    if (preset.name == text) return ParseCompressionOptions(preset.options);
  }
  return ParseCompressionOptions(text);
}

CLI::Option* AddCodecOption(CLI::App& command, const std::string& name, CompressionOptions& target,
                            const std::string& description) {
  // Parses only to get the error message; the value itself is stored by the callback below, which
  // can then count on success.
  CLI::Validator valid(
      [](std::string& text) -> std::string {
        Result<CompressionOptions> options = ParseCodecText(text);
        return options ? "" : options.message();
      },
      "CODEC");
  return command
      .add_option_function<std::string>(
          name, [&target](const std::string& text) { target = *ParseCodecText(text); }, description)
      ->check(valid)
      ->required();
}

}  // namespace zembrel::cli
