// Credential files: the file of the login options, reading credential texts, remembering them sealed.
#include "data/credentials.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/fdguard.h"
#include "core/log.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/userdirs.h"
#include "files/wholefile.h"

namespace {

// The sealed form is nonce, then MAC, then ciphertext, and the ciphertext is as long as the
// password. These sizes follow from that: kSealedMax bounds the buffers of both passwordProtect
// and passwordOpen, and kEncodedMax is its base64 length with the closing zero byte.
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kSealedMax = kNonceSize + crypto_secretbox_MACBYTES + kPasswordMax;
constexpr size_t kEncodedMax = sodium_base64_ENCODED_LEN(kSealedMax, sodium_base64_VARIANT_ORIGINAL);

using PathBuffer = char[PATH_MAX];

// The key's folder, zero-terminated: the user's configuration folder.
bool keyFolder(PathBuffer folder) {
  // The margin of 5 leaves room for the "/key" and the zero byte that keyFile appends in the same
  // buffer.
  return userFolderName(userDir::Config, folder, PATH_MAX) && std::strlen(folder) < PATH_MAX - 5;
}

// Where an older installation kept the key: $XDG_DATA_HOME/hostsync/key
// (an absolute value only), else ~/.local/share/hostsync/key.
bool legacyKeyFile(PathBuffer path) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  int n = -1;
  if (data != nullptr && data[0] == '/')
    n = std::snprintf(path, PATH_MAX, "%s/hostsync/key", data);
  else if (home != nullptr && home[0] == '/')
    n = std::snprintf(path, PATH_MAX, "%s/.local/share/hostsync/key", home);
  // n is still -1 when neither variable holds an absolute path, and reaches PATH_MAX or more when
  // snprintf had to cut the path; both count as having no such file.
  return n > 0 && n < PATH_MAX;
}

// A key of an older installation moves into the key's folder, so what it
// sealed still opens; the move is logged.
void adoptLegacyKey(const char* path) {
  PathBuffer legacy;
  struct stat info;
  // lstat does not follow links, so a symbolic link at the old place is left alone; only a regular
  // file is moved.
  if (!legacyKeyFile(legacy) || lstat(legacy, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // rename would replace an existing file without asking, so the move goes on only when the new
  // path is known to be absent. Any other lstat error also stops it.
  if (lstat(path, &info) == 0 || errno != ENOENT) return;
  uint16_t mark = tempMark();
  bool moved = rename(legacy, path) == 0;
  logWrite(strConcat(strFromText(moved ? "key moved from " : "key not moved (rename failed) from "),
                     strFromText(legacy)));
  tempRelease(mark);
}

bool keyFile(PathBuffer path) {
  if (!keyFolder(path)) return false;
  std::strcat(path, "/key");
  return true;
}

RunCode keyFailure(RunCode code, const char* path) {
  return errorFail(code, area::Streams, strFromText(path), true);
}

// Only the user may reach the key: a real folder of the user's, closed to
// group and others.
bool privateFolder(const struct stat& info) {
  // The caller must fill `info` with lstat, so that a link to a folder fails S_ISDIR. Mode 0700
  // passes; 0750 leaves 050 after the mask and is refused.
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Makes the key's folder and its missing parents with mode 0700 and checks
// the last one.
RunCode makeKeyFolder(PathBuffer folder) {
  // The path is cut at each slash in turn and restored after the mkdir. For "/a/b/c" the loop
  // makes "/a" and "/a/b", and the mkdir after it makes "/a/b/c". Starting at the second byte
  // skips the leading slash, which would give an empty path.
  for (char* at = folder + 1; *at != '\0'; ++at) {
    if (*at != '/') continue;
    *at = '\0';
    int made = mkdir(folder, 0700);
    int failure = errno;
    *at = '/';
    // EEXIST is the usual case for parents. If the existing entry is not a folder, the next mkdir
    // below it fails, so it needs no check here.
    if (made != 0 && failure != EEXIST) return keyFailure(rc::FileIo, folder);
  }
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) return keyFailure(rc::FileIo, folder);
  struct stat info;
  if (lstat(folder, &info) != 0) return keyFailure(rc::FileIo, folder);
  return privateFolder(info) ? 0 : keyFailure(rc::PermissionDenied, folder);
}

// Reads the key of an open key file, refusing one that others could have
// read or replaced.
RunCode readKeyFrom(int fd, unsigned char* key, const char* path) {
  struct stat info;
  if (fstat(fd, &info) != 0) return keyFailure(rc::FileIo, path);
  // The checks use the open descriptor, so they describe the very file that is read, even if the
  // path is changed meanwhile. A link count other than 1 means the key can be reached under a
  // second name, and a size other than kKeySize means it is not a whole key.
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0 || info.st_nlink != 1 ||
      info.st_size != static_cast<off_t>(kKeySize))
    return keyFailure(rc::PermissionDenied, path);
  size_t got = 0;
  while (got < kKeySize) {
    ssize_t n = read(fd, key + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes here means the file ended before the size that fstat reported, so a partly filled
    // key is never returned as good.
    if (n <= 0) return keyFailure(rc::FileIo, path);
    got += static_cast<size_t>(n);
  }
  return 0;
}

// A new key, written exclusively so that two runs never make two keys.
// EEXIST is handed back for the caller to read the other run's key.
RunCode createKey(const char* path, unsigned char* key, bool& exists) {
  exists = false;
  FdGuard file(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.isOpen()) {
    // An existing file gives code 0 with `exists` set and `key` left unfilled, so the caller must
    // look at `exists` before using the key.
    exists = errno == EEXIST;
    return exists ? 0 : keyFailure(rc::FileIo, path);
  }
  randombytes_buf(key, kKeySize);
  // fchmod sets the mode again because the umask may have taken bits from the one given to open. A
  // short write counts as a failure, and fsync comes before success is reported, as a password
  // sealed under a lost key cannot be opened again.
  bool ok = fchmod(file.fd, 0600) == 0 && write(file.fd, key, kKeySize) == static_cast<ssize_t>(kKeySize) &&
            fsync(file.fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = file.close() && ok;
  if (ok) return 0;
  // A partial file left here would be refused by readKeyFrom for its size at every later load, and
  // would block a new key through O_EXCL.
  unlink(path);
  sodium_memzero(key, kKeySize);
  return keyFailure(rc::FileIo, path);
}

// The user's key: 0; 164 when there is none and `create` is false; 175 or
// 131 (recorded) otherwise.
RunCode loadKey(unsigned char* key, bool create) {
  // sodium_init gives 1 when the library is already set up, so only a negative value is a failure
  // and repeated calls are fine.
  if (sodium_init() < 0) return errorRecord(rc::InternalError, area::Streams);
  PathBuffer path;
  if (!keyFile(path)) return errorRecord(rc::BadInputData, area::Streams);
  PathBuffer folder;
  keyFolder(folder);
  struct stat info;
  PathBuffer legacy;
  // Looked up before the folder test: without it, a call with `create` false would answer 164 for
  // a missing folder although an older key is waiting to be moved in.
  bool hasLegacy = legacyKeyFile(legacy) && lstat(legacy, &info) == 0;
  if (lstat(folder, &info) != 0) {
    if (!create && !hasLegacy) return rc::FileNotFound;
    if (RunCode code = makeKeyFolder(folder)) return code;
  } else if (!privateFolder(info)) {
    return keyFailure(rc::PermissionDenied, folder);
  }
  // The move must come after the folder exists and has passed its check, and before the first
  // open, which then finds the moved key.
  adoptLegacyKey(path);
  // The second round serves a race: the open finds nothing, createKey then meets a file another
  // run has just made, and the next open reads that one. If the file is gone again by then, the
  // loop ends in the file error below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    FdGuard file(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.isOpen()) {
      RunCode code = readKeyFrom(file.fd, key, path);
      if (code) sodium_memzero(key, kKeySize);
      return code;
    }
    // With O_NOFOLLOW, open answers ELOOP when the key path is a symbolic link; that is reported
    // as refused, not as missing.
    if (errno == ELOOP) return keyFailure(rc::PermissionDenied, path);
    if (errno != ENOENT) return keyFailure(rc::FileIo, path);
    if (!create) return rc::FileNotFound;
    bool exists = false;
    if (RunCode code = createKey(path, key, exists)) return code;
    if (!exists) return 0;
  }
  return keyFailure(rc::FileIo, path);
}

// The item trimmed of blanks and TABs, without one pair of enclosing quotes
// (a view into `item`).
StrRef cleanView(StrRef item) {
  StrRef trimmed = strTrimView(item, isBlank);
  // The length test keeps a single quote character from being taken as both ends. 'ab' gives ab,
  // while 'ab without its second quote stays as it is.
  if (trimmed.len >= 2 && isQuote(trimmed.ptr[0]) && trimmed.ptr[trimmed.len - 1] == trimmed.ptr[0])
    return strMake(trimmed.ptr + 1, static_cast<uint16_t>(trimmed.len - 2));
  return trimmed;
}

bool startsWith(StrRef text, StrRef prefix) {
  return text.len >= prefix.len && std::memcmp(text.ptr, prefix.ptr, prefix.len) == 0;
}

void logNotOpened(const char* why) {
  uint16_t mark = tempMark();
  logWrite(strConcat("passwordOpen: the remembered password does not open: "_sr, strFromText(why)));
  tempRelease(mark);
}

// The value of one item of a credential text, pushed: an exact literal
// (quoted runs joined by "+") gives its text, any other item its cleanView.
StrRef itemValue(StrRef item) {
  uint16_t mark = tempMark();
  StrRef exact = strUnquoteExact(item);
  // Only BadInputData means "not an exact literal" and leads to the plain reading; a good value
  // and any other error code are both handed back here.
  if (strValid(exact) != rc::BadInputData) return exact;
  return tempResult(mark, cleanView(item));
}

}  // namespace

StrRef credentialFileName(uint16_t options) {
  // Other option bits are masked off. With both file bits set no file is meant, and the empty name
  // tells credentialsRemember to store nothing.
  switch (options & (loginOpt::AdminFile | loginOpt::SecondFile)) {
    case 0: return "sqlusrprm.dat"_sr;
    case loginOpt::AdminFile: return "sqladmprm.dat"_sr;
    case loginOpt::SecondFile: return "slqusrpr2.dat"_sr;
    default: return kEmpty;
  }
}

StrRef credentialFilePath(uint16_t options) {
  StrRef name = credentialFileName(options);
  if (name.len == 0) return tempPush(kEmpty) == 0 ? tempTop() : strError(rc::OutOfMemory);
  return userFile(userDir::Config, name);
}

StrRef credentialKeyPath() {
  PathBuffer path;
  if (!keyFile(path)) return strError(rc::BadInputData);
  uint16_t mark = tempMark();
  return tempResult(mark, strFromText(path));
}

StrRef passwordProtect(StrRef password) {
  if (RunCode code = strValid(password)) return strError(code);
  // `sealed` has room for kPasswordMax bytes of ciphertext, so a longer password must stop before
  // the encryption writes into it.
  if (password.len > kPasswordMax) return strError(rc::BadInputData);
  unsigned char key[kKeySize];
  if (RunCode code = loadKey(key, true)) return strError(code);
  unsigned char sealed[kSealedMax];
  // A nonce must not repeat under one key, so each call draws a new one and stores it in front for
  // passwordOpen. The same password therefore gives a different text each time.
  randombytes_buf(sealed, kNonceSize);
  crypto_secretbox_easy(sealed + kNonceSize, reinterpret_cast<const unsigned char*>(password.ptr),
                        password.len, sealed, key);
  sodium_memzero(key, kKeySize);
  // With a password of 8 bytes this is 24 + 16 + 8 = 48 bytes, which become 64 base64 characters
  // after the marker.
  size_t sealedLen = kNonceSize + crypto_secretbox_MACBYTES + password.len;
  char encoded[kEncodedMax];
  sodium_bin2base64(encoded, sizeof encoded, sealed, sealedLen, sodium_base64_VARIANT_ORIGINAL);
  uint16_t mark = tempMark();
  StrRef item = strConcat(kProtectedMarker, strFromText(encoded));
  return tempResult(mark, item);
}

StrRef passwordOpen(StrRef item, bool* opened) {
  // `opened` stays true for an invalid item as well, so a caller must test the returned string
  // too. An item without the marker is taken as a plain password and returned unchanged.
  if (opened) *opened = true;
  if (RunCode code = strValid(item)) return strError(code);
  uint16_t mark = tempMark();
  if (!startsWith(item, kProtectedMarker)) return tempResult(mark, item);
  // From here each early return gives an empty password with `opened` false; only a completed
  // decryption sets it back.
  if (opened) *opened = false;
  StrRef encoded =
      strMake(item.ptr + kProtectedMarker.len, static_cast<uint16_t>(item.len - kProtectedMarker.len));
  unsigned char sealed[kSealedMax];
  size_t sealedLen = 0;
  const char* end = nullptr;
  // The decoder can stop early at a character outside the alphabet, so `end` must have reached the
  // item's last byte. The minimum of nonce plus MAC keeps the subtraction for clearLen from
  // wrapping below zero.
  if (encoded.len > kEncodedMax ||
      sodium_base642bin(sealed, sizeof sealed, encoded.ptr, encoded.len, nullptr, &sealedLen, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != encoded.ptr + encoded.len || sealedLen < kNonceSize + crypto_secretbox_MACBYTES) {
    logNotOpened("the item is damaged");
    return tempResult(mark, kEmpty);
  }
  unsigned char key[kKeySize];
  // No key is created here, since a new one could not open an item sealed earlier.
  if (RunCode code = loadKey(key, false)) {
    logNotOpened(code == rc::FileNotFound ? "there is no key" : "the key file is refused");
    return tempResult(mark, kEmpty);
  }
  unsigned char clear[kPasswordMax];
  size_t clearLen = sealedLen - kNonceSize - crypto_secretbox_MACBYTES;
  // The MAC is checked as part of opening, so a wrong key and altered bytes give the same failure
  // and cannot be told apart.
  bool ok = crypto_secretbox_open_easy(clear, sealed + kNonceSize, sealedLen - kNonceSize, sealed, key) == 0;
  sodium_memzero(key, kKeySize);
  if (!ok) {
    logNotOpened("it was sealed under another key or is damaged");
    return tempResult(mark, kEmpty);
  }
  StrRef result =
      tempResult(mark, strMake(reinterpret_cast<const char*>(clear), static_cast<uint16_t>(clearLen)));
  sodium_memzero(clear, sizeof clear);
  // This lets a caller tell a sealed empty password, which opens, from one that failed and is also
  // returned empty.
  if (opened && strValid(result) == 0) *opened = true;
  return result;
}

RunCode credentialsRead(StrRef text, Credentials& out) {
  out = Credentials{kEmpty, kEmpty, kEmpty, kEmpty, true};
  if (RunCode code = strValid(text)) return code;
  while (text.len > 0 && (text.ptr[text.len - 1] == '\r' || text.ptr[text.len - 1] == '\n')) --text.len;
  // On success the values stay on the temp stack above this mark, and releasing them is left to
  // the caller; only a failure releases them here.
  uint16_t mark = tempMark();
  StrRef* values[] = {&out.host, &out.database, &out.user};
  RunCode code = 0;
  for (uint16_t n = 1; n <= 3 && code == 0; ++n) {
    *values[n - 1] = itemValue(strItemSpan(text, ',', n));
    code = strValid(*values[n - 1]);
  }
  if (code == 0) {
    uint16_t itemMark = tempMark();
    StrRef item = itemValue(strItemSpan(text, ',', 4));
    // The quotes come off first, because the marker must be at the very start for passwordOpen. A
    // password that does not open is no error: the code stays 0, the password is empty and
    // passwordOpened is false.
    out.password = strValid(item) ? item : tempResult(itemMark, passwordOpen(item, &out.passwordOpened));
    code = strValid(out.password);
  }
  if (code) {
    tempRelease(mark);
    out = Credentials{kEmpty, kEmpty, kEmpty, kEmpty, true};
  }
  return code;
}

StrRef credentialsText(StrRef host, StrRef database, StrRef user, StrRef password) {
  for (StrRef value : {host, database, user, password})
    if (RunCode code = strValid(value)) return strError(code);
  // Each value quoted exactly, so that commas, blanks and quotes stay in it.
  TempScope scope;
  // itemValue undoes this quoting, so a text built here can be read back by credentialsRead item
  // by item.
  StrRef quoted[4];
  const StrRef values[4] = {host, database, user, password};
  for (int i = 0; i < 4; ++i) {
    quoted[i] = strQuoteExact(values[i]);
    if (RunCode code = strValid(quoted[i])) return strError(code);
  }
  StrBuild build = strBuildStart();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) strBuildByte(build, ',');
    strBuildAdd(build, quoted[i]);
  }
  return scope.result(strBuildEnd(build));
}

StrRef credentialsMasked(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  uint16_t mark = tempMark();
  // A text without a password is returned unchanged. Otherwise the mask has a fixed width, so the
  // password's length does not show.
  if (cleanView(strItemSpan(text, ',', 4)).len == 0) return tempResult(mark, text);
  return tempResult(mark, strItemSet(text, ',', 4, "'********'"_sr));
}

RunCode credentialsRemember(StrRef text, uint16_t options) {
  if (RunCode code = strValid(text)) return code;
  if (credentialFileName(options).len == 0) return 0;
  TempScope scope;
  StrRef file = credentialFilePath(options);
  if (RunCode failed = strValid(file)) return errorFail(failed, area::Streams, credentialFileName(options), true);
  Credentials values;
  RunCode code = credentialsRead(text, values);
  // A password that did not open reads as empty; saving it would overwrite the stored sealed one
  // with nothing, so the file is left untouched.
  if (code == 0 && (!values.passwordOpened || values.password.len > kPasswordMax)) code = rc::BadInputData;
  // An empty password is stored as an empty item, without sealing. One that arrived sealed was
  // opened by credentialsRead and is sealed again under a new nonce.
  StrRef sealed = kEmpty;
  if (code == 0 && values.password.len > 0) {
    sealed = passwordProtect(values.password);
    code = strValid(sealed);
  }
  if (code == 0) {
    StrRef line = credentialsText(values.host, values.database, values.user, sealed);
    code = strValid(line);
    if (code == 0) code = writePrivateFile(file, line);
  }
  // The clear password does not stay in released stack storage.
  if (values.password.len > 0) sodium_memzero(const_cast<char*>(values.password.ptr), values.password.len);
  return code;
}
