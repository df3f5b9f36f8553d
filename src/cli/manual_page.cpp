/*
 * Builds the roff source of the manual page by walking the CLI11 definitions of the program.
 * ManualPage writes the header and the global options, then one section a command, and ends with
 * the fixed reference text. Text that comes from the definitions passes through Roff exactly once,
 * while font escapes and macros are added around the escaped text. The commands and options must
 * therefore be defined on the app before ManualPage is called.
 */
#include "cli/manual_page.h"

#include <string>
#include <vector>

namespace zembrel::cli {
namespace {

// Text for roff: backslashes and minus signs escaped, and a line that would
// start with a control character kept as text.
std::string Roff(const std::string& text) {
  std::string out;
  // Starts true because the text may be put at the start of a line: `.avi` becomes `\&.avi`, where
  // the zero-width `\&` keeps roff from reading the dot as a request.
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // Each input character is looked at once, so the backslashes added here are not escaped again:
    // `--out` gives `\-\-out`. Running the result through Roff a second time would spoil it.
    if (c == '\\')
      out += "\\\\";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

// "TEXT:CODEC" shows as CODEC, "TEXT:{sad,psnr,ssim}" as {sad,psnr,ssim}.
std::string ValueName(const CLI::Option& option) {
  std::string type = option.get_type_name();
  // The last colon counts, so only what follows the final one is shown; a type without a colon,
  // such as plain TEXT, is shown whole.
  size_t colon = type.rfind(':');
  return colon == std::string::npos ? type : type.substr(colon + 1);
}

// "-q, --quiet", bold, and the value it takes in italics.
std::string OptionHead(const CLI::Option& option) {
  // Asked this way, CLI11 gives all the names in one string joined by commas, or the positional
  // name when the option has no other.
  std::string names = option.get_name(false, true);
  std::string head;
  // For `-q,--quiet` (10 characters) the first pass takes 0 to 2 and moves start to 3; the second
  // finds no comma, takes the rest and sets start to 11, which ends the loop.
  for (size_t start = 0; start <= names.size();) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    if (!head.empty()) head += ", ";
    head += "\\fB" + Roff(names.substr(start, comma - start)) + "\\fR";
    start = comma + 1;
  }
  // A flag takes no items and so shows no value. A purely positional option shows none either, as
  // its name already stands for the value.
  if (option.get_items_expected_max() > 0 && option.nonpositional())
    head += " \\fI" + Roff(ValueName(option)) + "\\fR";
  return head;
}

std::string OptionEntry(const CLI::Option& option) {
  std::string description = option.get_description();
  if (option.get_required()) description += " (required)";
  // `.TP` makes the next line the tag and what follows its indented text, so the head must stay on
  // one line. The head is already escaped and goes in as it is.
  return ".TP\n" + OptionHead(option) + "\n" + Roff(description) + "\n";
}

// CLI11 leaves an option with an empty group out of --help; the page does the same.
bool Shown(const CLI::Option* option) { return !option->get_group().empty(); }

// "zembrel-cli merge [OPTIONS] FILE...", as --help gives it.
std::string Synopsis(const CLI::App& command) {
  std::string text = ".B zembrel\\-cli " + Roff(command.get_name()) + "\n[\\fIOPTIONS\\fR]";
  for (const CLI::Option* option : command.get_options()) {
    // Only options that are purely positional are named; those with a dash name are covered by
    // [OPTIONS].
    if (!option->get_positional() || option->nonpositional() || !Shown(option)) continue;
    text += " \\fI" + Roff(option->get_name(true)) + "\\fR";
    // An option that can take several values, such as one bound to a vector, gets the dots:
    // `FILE...`.
    if (option->get_items_expected_max() > 1) text += "...";
  }
  return text + "\n";
}

std::string CommandSection(const CLI::App& command) {
  // The full stop is added here, so a command's description must be written without one.
  std::string text = ".SS " + Roff(command.get_name()) + "\n" + Synopsis(command) + ".PP\n" +
                     Roff(command.get_description()) + ".\n";
  for (const CLI::Option* option : command.get_options()) {
    if (Shown(option)) text += OptionEntry(*option);
  }
  return text;
}

// What --help cannot say in a line an option: kept here, beside the options.
constexpr const char* kReference = R"(.SH CODEC SPEC
A codec SPEC names the encoder of a movie and its options:
.PP
.RS
.IR encoder [ :key = value ]...
.RE
.PP
for example \fBmsmpeg4:fourcc=DIV3:bitrate=1200\fR, or one of the two preset
names, \fBLow\-Motion\fR and \fBFast\-Motion\fR.
\fBzembrel\-cli codecs\fR lists the encoders this build has, the FourCCs each
may write, every key with its default, and what the presets stand for.
A key not listed, a value out of range, or a FourCC the encoder does not write
is wrong usage.
.SH EXIT STATUS
.TP
.B 0
The command did its work.
.TP
.B 1
It failed: a file did not open, a write failed, the oracle could not measure,
a merge could not be played.
.TP
.B 2
Wrong usage: an unknown command or option, a value out of range, a required
option missing.
.PP
Stopped by Ctrl\-C, the program ends by SIGINT (a shell shows 130) after one
line that says which outputs of the run are whole.
.SH FILES
Outputs are written beside their names and take them only when whole: a
failure, an abort or a kill leaves an old file as it was. An output that is one
of the command's inputs is refused before anything is written.
.PP
Names that are not given are made from the input's name up to its last
\(lq.\(rq:
.TP
.IB name _low.avi " and " name _fast.avi
the LOW and FAST movies of \fBcompress\fR and \fBfull\fR;
.TP
.IB name _final.avi
the final AVI of \fBfull\fR;
.TP
.IB low _oracle.dat
the oracle file of \fBoracle\fR and \fBauto\fR, named after the LOW movie
(\fBfull\fR: \fIname\fR\fB_low_oracle.dat\fR), and
.IB low _oracle.dat.metrics
beside it, the PSNR and SSIM of each interval and the movies they were
measured from.
An oracle file whose movies were made again is measured again.
.SH ENVIRONMENT
.TP
.B ZEMBREL_LIBAV_LOG
When set, libavcodec's own log lines go to standard error too, beside the
decoder's last error that messages quote anyway.
.TP
.B XDG_CONFIG_HOME
Read by the window alone (its \fIzembrel/zembrel.conf\fR); the command line
keeps no settings of its own.
.PP
The progress line is drawn only when standard error is a terminal; messages
and warnings go to standard error, results to standard output.
.SH EXAMPLES
Compress an uncompressed movie with the two presets, let the oracle choose,
and write the final AVI beside it:
.PP
.RS
.B zembrel\-cli full \-\-input movie.avi
.RE
.PP
The encoding list of two existing encodings, as JSON, measured with 8 threads:
.PP
.RS
.B zembrel\-cli oracle \-\-low low.avi \-\-fast fast.avi \-\-original movie.avi \-\-threads 8 \-\-json
.RE
.PP
The smallest final AVI whose mean luma PSNR reaches 40 dB:
.PP
.RS
.B zembrel\-cli auto \-\-low low.avi \-\-fast fast.avi \-\-original movie.avi \-\-metric psnr \-\-target\-psnr 40 \-\-out final.avi
.RE
.PP
Join three files, filling short audio with silence:
.PP
.RS
.B zembrel\-cli merge \-\-out all.avi part1.avi part2.avi part3.avi
.RE
.SH SEE ALSO
.BR zembrel (1),
.BR ffmpeg (1)
)";

}  // namespace

std::string ManualPage(const CLI::App& app, const std::string& version) {
  // The date field of `.TH` stays empty, so the same definitions and version give the same page.
  std::string page =
      ".TH ZEMBREL\\-CLI 1 \"\" \"zembrel\\-cli " + Roff(version) +
      "\" \"User Commands\"\n"
      ".SH NAME\n"
      "zembrel\\-cli \\- build a compact AVI from a low\\-motion and a fast\\-motion "
      "encoding of one movie\n"
      ".SH SYNOPSIS\n"
      ".B zembrel\\-cli\n"
      "[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
      ".SH DESCRIPTION\n" +
      Roff(app.get_description()) +
      "\n.PP\nEvery command reads its options after its name; the global "
      "options go before or after it.\n"
      ".SH GLOBAL OPTIONS\n";
  for (const CLI::Option* option : app.get_options()) {
    if (Shown(option)) page += OptionEntry(*option);
  }
  page += ".SH COMMANDS\n";
  // With an empty filter CLI11 returns all the defined commands; the call without an argument
  // would return only those parsed, and nothing is parsed when the page is made.
  for (const CLI::App* command : app.get_subcommands({})) page += CommandSection(*command);
  // The reference is roff already and must not go through Roff, which would turn its macros into
  // plain text.
  return page + kReference;
}

}  // namespace zembrel::cli
