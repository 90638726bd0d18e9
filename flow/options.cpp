// hostsync's command line in the GNU manner: --help, --version and long options beside the /NAME: settings.
#include "flow/options.h"

#include <cstring>

#include "core/cmdline.h"

namespace {

// An option with a setting becomes "/SETTING:'value'", one with a flag that
// bare word; one with neither is kept as written for the step that reads it
// ("--restore" and "--restore=N").
struct LongOption {
  // Spelled without the two dashes, since optionsRead cuts them off before the lookup.
  const char* name;
  // Tested before the flag: an entry with a setting takes a value, whatever its flag holds.
  const char* setting;
  const char* flag;
};

// A new option needs a row here and, by hand, a line in optionsUsage. A row with both pointers
// null skips all value checks here, so the step that reads the word must check it.
constexpr LongOption kLongOptions[] = {
    {"file", "FILE", nullptr},         {"host", "host", nullptr}, {"sqlhost", "sqlhost", nullptr},
    {"database", "database", nullptr}, {"user", "user", nullptr}, {"reset", nullptr, "reset"},
    {"dry-run", nullptr, "dryrun"},    {"restore", nullptr, nullptr},
    {"watch", nullptr, "watch"},       {"install-notify", nullptr, "install-notify"},
};

// The whole name must match, case included: "--dry" does not find "dry-run". The result points
// into the static table and stays valid.
const LongOption* findOption(const std::string& name) {
  for (const LongOption& option : kLongOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// The value as a quoted setting value: quoting keeps it as written.
bool quoted(const std::string& value, std::string& out) {
  // Single quotes unless the value holds one: it's becomes "it's" in double quotes. The search
  // below can then fail only for a value with both kinds; `out` is left untouched in that case.
  char quote = value.find('\'') == std::string::npos ? '\'' : '"';
  if (value.find(quote) != std::string::npos) return false;
  out = quote + value + quote;
  return true;
}

}  // namespace

// Makes one pass from left to right and returns at the first help, version or bad word, so
// "--help" after an unknown option is not reached. These early results carry no words.
OptionsResult optionsRead(int argc, const char* const* argv) {
  OptionsResult result{OptionsAction::Run, {}, {}};
  // Slot 0 is filled even for an empty argv, so the arguments start at index 1.
  result.words.emplace_back(argc > 0 ? argv[0] : "hostsync");
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--help" || word == "-h" || word == "/?") return OptionsResult{OptionsAction::Help, {}, {}};
    if (word == "--version") return OptionsResult{OptionsAction::Version, {}, {}};
    // Words without two leading dashes, and a bare "--", pass unchecked; a bare "--" does not end
    // the options.
    if (word.rfind("--", 0) != 0 || word.size() == 2) {
      result.words.push_back(word);
      continue;
    }
    size_t equals = word.find('=');
    // The first "=" ends the name: in "--file=/tmp/h" it is at 6, so 4 characters from index 2
    // give "file".
    std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LongOption* option = findOption(name);
    if (option == nullptr) return OptionsResult{OptionsAction::Bad, {}, "unknown option " + word};
    if (option->setting == nullptr && option->flag == nullptr) {
      result.words.push_back(word);
      continue;
    }
    if (option->setting == nullptr) {
      // Even an empty value, as in "--reset=", is refused.
      if (equals != std::string::npos) return OptionsResult{OptionsAction::Bad, {}, "--" + name + " takes no value"};
      result.words.emplace_back(option->flag);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      // Later "=" signs stay in the value, and "--file=" gives an empty one, passed on as
      // /FILE:''.
      value = word.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next word is taken whatever it looks like: in "--file --help" the value is "--help",
      // and no help is shown.
      value = argv[++i];
    } else {
      return OptionsResult{OptionsAction::Bad, {}, "--" + name + " needs a value"};
    }
    std::string text;
    if (!quoted(value, text))
      return OptionsResult{OptionsAction::Bad, {}, "the value of --" + name + " holds both quote kinds"};
    result.words.push_back(std::string("/") + option->setting + ":" + text);
  }
  return result;
}

const char* optionsVersion() { return HOSTSYNC_VERSION; }

const char* optionsUsage() {
  return "Usage: hostsync [OPTION]... [/NAME:value]...\n"
         "Keeps the hosts file in step with the table \"hosts\" of the installation's database.\n"
         "\n"
         "  --file PATH        the hosts file (default /etc/hosts)\n"
         "  --host PATTERN     the host pattern to renew\n"
         "  --sqlhost HOST     the database server\n"
         "  --database NAME    the database\n"
         "  --user NAME        the database user\n"
         "  --reset            ask for the nickname again\n"
         "  --dry-run          show the change as a unified diff and write nothing\n"
         "                     (exit 0: up to date, 1: it would change)\n"
         "  --restore[=N]      put back backup N of the hosts file (1, the newest, to 10)\n"
         "  --watch            after the run, stay connected and follow the table\n"
         "  --install-notify   (maintenance user) install the trigger that watch mode follows\n"
         "  -h, --help, /?     show this text\n"
         "  --version          show the version\n"
         "\n"
         "Long options take their values as written, also as --NAME=value. The settings\n"
         "/FILE:, /host:, /sqlhost:, /database: and /user: read an unquoted value in upper\n"
         "case. Passwords never go on the command line: without remembered credentials,\n"
         "PGPASSWORD, ~/.pgpass (PGPASSFILE) or a service file give it, else the login form.\n"
         "\n"
         "Exit status: 0 done, 1 (--dry-run) the file would change, 122 cancelled,\n"
         "143 no display and no terminal for a form, 145 out of memory or too large,\n"
         "162 database error, 163 bad data, 164 file not found, 175 permission denied;\n"
         "other codes of 128 and above are errors of the run (see README).\n";
}

// The word must stay equal to the flag that the table gives for "dry-run".
bool optionsDryRun() { return cmdHas("dryrun"_sr); }
