// The one writer and the bounded reader every file of the program goes through: where the bytes
// land for each kind of target, what a replaced file keeps, what two writers at once publish, and
// what a reader takes in from files that are too long, endless or no files at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "model/FileIO.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads the whole file as it stands, without the code under test; a path that cannot be opened
// gives no bytes, and on a FIFO the open waits for a writer and the read ends once that writer
// closes.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Sets up starting contents with a plain truncating write, so a test's old file does not depend on
// the writer being checked.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Filled(size_t size, uint8_t value) {
    return Bytes(size, value);
}

// Masking with 07777 drops the file-type bits and keeps the permissions with the setuid, setgid
// and sticky bits, so a regular file at rw-r----- compares equal to 0640; EXPECT is used rather
// than ASSERT because ASSERT needs a void function.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Whatever a failed or finished write left in the folder besides the files the test made.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    // The rfind at position 0 is a prefix test: only names beginning ".quellin-" count, so the
    // files a test made itself are never reported.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".quellin-", 0) == 0)
            names.push_back(entry.path().filename());
    return names;
}

class FileIO : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quellin-fileio-XXXXXX").string();
        // mkdtemp fills in the six X's in place and creates the folder, giving each test a fresh
        // folder of its own; a null return means none was made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // A test may leave the folder without write rights, and remove_all could not delete its
        // entries then, so owner rights are added back first; errors are ignored so teardown never
        // fails a test.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
};

TEST_F(FileIO, WritesTheBytesWhereThePathLeads) {
    const Bytes bytes = Filled(598, 0x42);
    fs::create_directories(dir / "real");
    WriteBytes(dir / "real" / "target.syx", Filled(10, 1));
    fs::create_symlink("real/target.syx", dir / "link.syx");
    fs::create_symlink(dir / "link.syx", dir / "chain.syx");
    // The link names a file in real that does not exist yet, so writing through it must create
    // that file rather than replace the link; relative link targets resolve against the link's own
    // folder.
    fs::create_symlink("real/new.syx", dir / "dangling.syx");

    struct Case {
        const char* name;
        fs::path written; // the path given
        fs::path holds;   // where the bytes must be
    };
    // Cases run in order and share files: link.syx and chain.syx both land in real/target.syx. The
    // long names are 251 or 242 characters plus ".syx", giving 255 (the usual limit for one name)
    // and 246.
    const Case cases[] = {
        {"new file", dir / "new.syx", dir / "new.syx"},
        {"relative symlink", dir / "link.syx", dir / "real" / "target.syx"},
        {"symlink to a symlink", dir / "chain.syx", dir / "real" / "target.syx"},
        {"symlink to a file not there yet", dir / "dangling.syx", dir / "real" / "new.syx"},
        {"the longest name the folder takes", dir / std::string(255 - 4, 'n').append(".syx"),
         dir / std::string(255 - 4, 'n').append(".syx")},
        {"a 246-character name", dir / std::string(246 - 4, 'x').append(".syx"),
         dir / std::string(246 - 4, 'x').append(".syx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero means success; a nonzero result is an error number, as the EACCES and EEXIST checks
        // below show.
        ASSERT_EQ(WriteFileSafely(c.written.string(), bytes), 0);
        EXPECT_EQ(ReadBytes(c.holds), bytes);
        // symlink_status does not follow links, so this proves the bytes sit in a regular file at
        // the end of the chain and that no link was turned into a file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.holds)));
    }
    // The links stay links.
    for (const char* link : {"link.syx", "chain.syx", "dangling.syx"})
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / link))) << link;
    // Both folders are checked because a write through a link lands in real, where a temporary
    // could be left beside the target.
    EXPECT_TRUE(Leftovers(dir).empty());
    EXPECT_TRUE(Leftovers(dir / "real").empty());
}

TEST_F(FileIO, KeepsTheModeOfAReplacedFileAndGivesANewOneTheUmask) {
    // With umask 027 a new file gets 0666 & ~027 = 0640; the two replaced files are given 0600 and
    // 0664, each unlike that, so the checks show their old modes are kept rather than recomputed.
    const mode_t previous = umask(027);
    WriteBytes(dir / "private.syx", Filled(3, 0));
    fs::permissions(dir / "private.syx", fs::perms::owner_read | fs::perms::owner_write);
    WriteBytes(dir / "shared.syx", Filled(3, 0));
    fs::permissions(dir / "shared.syx", fs::perms(0664));
    EXPECT_EQ(WriteFileSafely((dir / "private.syx").string(), Filled(598, 7)), 0);
    EXPECT_EQ(WriteFileSafely((dir / "shared.syx").string(), Filled(598, 7)), 0);
    EXPECT_EQ(WriteFileSafely((dir / "new.syx").string(), Filled(598, 7)), 0);
    // The previous mask is restored before the checks so later tests in the process see the mask
    // they started with.
    umask(previous);
    EXPECT_EQ(ModeOf(dir / "private.syx"), 0600u);
    EXPECT_EQ(ModeOf(dir / "shared.syx"), 0664u);
    EXPECT_EQ(ModeOf(dir / "new.syx"), 0640u);
    EXPECT_EQ(ReadBytes(dir / "private.syx"), Filled(598, 7));
}

TEST_F(FileIO, WritesStraightThroughAFifoAndADevice) {
    const fs::path fifo = dir / "fifo";
    // The reader thread must start before the write, since opening a FIFO for writing blocks until
    // a reader opens it; 118183 bytes exceed the 64 KiB a Linux pipe buffers by default, so the
    // write only finishes while the reader drains it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes received;
    std::thread reader([&] { received = ReadBytes(fifo); });
    EXPECT_EQ(WriteFileSafely(fifo.string(), Filled(118183, 9)), 0);
    reader.join();
    EXPECT_EQ(received, Filled(118183, 9));
    // The FIFO is still a FIFO afterwards: the bytes went through it, not into a regular file put
    // in place of its name.
    EXPECT_TRUE(fs::is_fifo(fifo));

    EXPECT_EQ(WriteFileSafely("/dev/null", Filled(598, 1)), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(FileIO, RefusesWhatItCannotWriteAndNamesIt) {
    fs::create_directories(dir / "folder");
    WriteBytes(dir / "kept.syx", Filled(5, 5));
    struct Case {
        const char* name;
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {"a directory", dir / "folder", "Is a directory"},
        {"a name ending in a slash", dir / "new/", "Is a directory"},
        {"a missing folder", dir / "missing" / "out.syx", "No such file or directory"},
        {"a name too long for the folder", dir / std::string(256, 'n'), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        // Each refusal gives exactly one message, naming the path as given and the system's error
        // text.
        EXPECT_FALSE(WriteFileReplacing(c.path.string(), Filled(598, 1)));
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0],
                  "Unable to save the file \"" + c.path.string() + "\": " + c.message);
        EXPECT_FALSE(CheckFileWritable(c.path.string()));
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(Leftovers(dir).empty());

    // Root bypasses permission bits, so the read-only cases would succeed and are skipped.
    if (geteuid() != 0) { // root may write anything
        fs::permissions(dir / "kept.syx", fs::perms::owner_read);
        MessageRecorder messages;
        EXPECT_NE(WriteFileSafely((dir / "kept.syx").string(), Filled(598, 1)), 0);
        EXPECT_EQ(ReadBytes(dir / "kept.syx"), Filled(5, 5));
        // Read and search but no write on the folder: no new entry can be made, so both the check
        // and the write refuse; TearDown gives the rights back.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(CheckFileWritable((dir / "new.syx").string()));
        EXPECT_EQ(WriteFileSafely((dir / "new.syx").string(), Filled(598, 1)), EACCES);
    }
}

// A write that fails half way (a full disk) leaves the old file as it was, and no temp file.
TEST_F(FileIO, AFailedWriteLeavesTheOldFileWhole) {
    const Bytes old = Filled(598, 0x11);
    WriteBytes(dir / "kept.syx", old);
    MessageRecorder messages;
    {
        // The limit lasts only to the end of this block; 1000 is below the 118183 bytes written,
        // so the write fails part way with the "File too large" error.
        const FileSizeLimit diskFull(1000);
        EXPECT_FALSE(WriteFileReplacing((dir / "kept.syx").string(), Filled(118183, 0x22)));
    }
    EXPECT_EQ(ReadBytes(dir / "kept.syx"), old);
    EXPECT_EQ(messages.Messages(),
              std::vector<std::string>{"Unable to save the file \"" + (dir / "kept.syx").string() +
                                       "\": File too large"});
    EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(FileIO, CheckingWritabilityLeavesNothingBehind) {
    MessageRecorder messages;
    // A name not yet there must be reported writable without being created, without a temporary
    // left behind and without any message.
    EXPECT_TRUE(CheckFileWritable((dir / "later.syx").string()));
    EXPECT_TRUE(CheckFileWritable("/dev/null"));
    EXPECT_TRUE(CheckFileWritable(kStandardStream));
    EXPECT_FALSE(fs::exists(dir / "later.syx"));
    EXPECT_TRUE(Leftovers(dir).empty());
    EXPECT_TRUE(messages.Messages().empty());
}

// Two writers of the same file at once, over and over, while a third party keeps reading it:
// every read, and the file at the end, is one writer's whole output.
TEST_F(FileIO, RacingWritersPublishOneWholeFile) {
    const fs::path target = dir / "out.syx";
    const Bytes bank = Filled(118183, 0xB1);
    const Bytes patch = Filled(598, 0x91);
    // The target exists before the reader starts, so an empty or short read can only come from a
    // write that left the name missing or cut short, and counts as broken.
    WriteBytes(target, patch);
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        while (!done) {
            const Bytes seen = ReadBytes(target);
            // The two contents differ in length, 118183 and 598 bytes, so a torn mix or a
            // half-written file never equals either.
            if (seen != bank && seen != patch) ++broken;
        }
    });
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        // The bool converts to 0 or 1, so failures counts the writes that returned an error.
        std::thread a([&] { failures += WriteFileSafely(target.string(), bank) != 0; });
        std::thread b([&] { failures += WriteFileSafely(target.string(), patch) != 0; });
        a.join();
        b.join();
        const Bytes published = ReadBytes(target);
        ASSERT_TRUE(published == bank || published == patch) << "round " << round << ": " << published.size();
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(FileIO, ReadsNoMoreThanItsBound) {
    const Bytes bytes = Filled(1000, 3);
    WriteBytes(dir / "file.syx", bytes);
    struct Case {
        const char* name;
        std::string path;
        size_t limit;
        size_t expected;
    };
    // A limit above the file's size reads it whole; a smaller one stops exactly at the limit;
    // /dev/zero never ends, so only the limit stops it; /dev/null is empty and still counts as a
    // successful read of 0 bytes.
    const Case cases[] = {
        {"a shorter file whole", (dir / "file.syx").string(), 121000, 1000},
        {"a longer file up to the bound", (dir / "file.syx").string(), 599, 599},
        {"an endless device up to the bound", "/dev/zero", 121000, 121000},
        {"an empty device", "/dev/null", 599, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes read;
        ASSERT_TRUE(ReadFileUpTo(c.path, c.limit, read));
        EXPECT_EQ(read.size(), c.expected);
    }
}

TEST_F(FileIO, NamesTheFileAndTheReasonWhenItCannotRead) {
    fs::create_directories(dir / "folder");
    struct Case {
        const char* name;
        fs::path path;
        std::string message;
    };
    // A directory opens but fails at the read, hence "read", while a missing file fails at the
    // open; both messages end with the system's error text.
    const Case cases[] = {
        {"a directory", dir / "folder",
         "Unable to read the file \"" + (dir / "folder").string() + "\": Is a directory"},
        {"a missing file", dir / "nope.syx",
         "Unable to open the file \"" + (dir / "nope.syx").string() + "\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        // Starts non-empty so the check below shows that a failed read clears the output rather
        // than leaving old bytes.
        Bytes read{1, 2, 3};
        EXPECT_FALSE(ReadFileUpTo(c.path.string(), 121000, read));
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{c.message});
    }
}

} // namespace

// A file that must be new: written whole where the name is free, and never over anything that
// holds the name, whatever it is; two writers of one new name at once: one gets it.
TEST_F(FileIO, ANewFileNeverReplacesWhatHoldsItsName) {
    const Bytes bytes = Filled(598, 0x42);
    // The mask is restored right after the write; 0666 & ~027 gives the 0640 checked below.
    const mode_t previous = umask(027);
    const int written = WriteNewFileSafely((dir / "new.syx").string(), bytes);
    umask(previous);
    ASSERT_EQ(written, 0);
    EXPECT_EQ(ReadBytes(dir / "new.syx"), bytes);
    EXPECT_EQ(ModeOf(dir / "new.syx"), 0640u);

    WriteBytes(dir / "file.syx", Filled(3, 1));
    fs::create_symlink(dir / "nowhere.syx", dir / "dangling.syx");
    fs::create_symlink(dir / "file.syx", dir / "link.syx");
    fs::create_directory(dir / "folder.syx");
    // Every kind of holder is refused with EEXIST: the file just written, a regular file, a link
    // to nothing, a link to a file and a folder.
    for (const char* name : {"new.syx", "file.syx", "dangling.syx", "link.syx", "folder.syx"})
        EXPECT_EQ(WriteNewFileSafely((dir / name).string(), Filled(7, 9)), EEXIST) << name;
    EXPECT_EQ(ReadBytes(dir / "new.syx"), bytes);
    EXPECT_EQ(ReadBytes(dir / "file.syx"), Filled(3, 1));
    // Had the dangling link been followed, nowhere.syx would now exist.
    EXPECT_FALSE(fs::exists(dir / "nowhere.syx")) << "a dangling link is not followed";
    EXPECT_EQ(WriteNewFileSafely((dir / "no-folder" / "x.syx").string(), bytes), ENOENT);

    // A fresh name each round makes every round a race for a free name: exactly one writer must
    // get 0 and the other EEXIST, and the file holds the winner's 100 bytes whole.
    for (int round = 0; round < 200; ++round) {
        const std::string target = (dir / ("race" + std::to_string(round) + ".syx")).string();
        std::atomic<int> won{0}, taken{0};
        auto write = [&](uint8_t fill) {
            const int error = WriteNewFileSafely(target, Filled(100, fill));
            won += error == 0;
            taken += error == EEXIST;
        };
        std::thread a(write, 0xA0);
        std::thread b(write, 0xB0);
        a.join();
        b.join();
        ASSERT_EQ(won, 1) << round;
        ASSERT_EQ(taken, 1) << round;
        const Bytes published = ReadBytes(target);
        ASSERT_TRUE(published == Filled(100, 0xA0) || published == Filled(100, 0xB0)) << round;
    }
    EXPECT_TRUE(Leftovers(dir).empty());
}
