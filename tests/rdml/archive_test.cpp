/*
 * Checks how the XML document of an RDML file is taken out of its ZIP archive and put back, and
 * how the temporary file for it comes and goes. Archives are made in a scratch folder, by libzip,
 * by patching header bytes or wholly by hand, and then read by the code under test. Most
 * extraction tests run through extract_both, which demands the same status, message and bytes from
 * the road into a file and the road into memory. The later tests cover packing and the removal of
 * temporary files, also when a signal ends the process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/parallel.h"
#include "engine/temporary_files.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_error.h"
#include "rdml/temp_xml_file.h"
#include "zip_fixture.h"

namespace velmora {
namespace {

using testing::read_file;
using testing::read_zip;
using testing::ScratchFolder;
using testing::write_file;
using testing::write_zip;
using testing::ZipEntry;

constexpr const char* unzip_warning = "RDML archive should contain an XML file";
constexpr const char* rezip_information =
    "RDML file cannot be handled and has to be re-zipped. See the -Read RDML- page in the "
    "online Help";

TEST(EntryNameTest, MatchesTheRootEntryWhateverItsSpelling) {
    // The comparison ignores case, treats both slashes alike, and drops a drive letter, a leading
    // slash or a server and share in front. What remains must be the whole name:
    // "//server/share/rdml_data.xml" matches, but with "sub/" after the share it does not, since
    // the entry then lies in a folder. Without that rule a document in a sub-folder would be taken
    // without asking.
    const struct {
        const char* stored;
        bool matches;
    } cases[] = {
        {"rdml_data.xml", true},
        {"RDML_DATA.XML", true},
        {"Rdml_Data.Xml", true},
        {"C:\\rdml_data.xml", true},
        {"c:/rdml_data.xml", true},
        {"C:rdml_data.xml", true},
        {"\\\\server\\share\\rdml_data.xml", true},
        {"//server/share/rdml_data.xml", true},
        {"/rdml_data.xml", true},
        {"sub/rdml_data.xml", false},
        {"sub\\rdml_data.xml", false},
        {"C:\\sub\\rdml_data.xml", false},
        {"//server/share/sub/rdml_data.xml", false},
        {"rdml_data.xml.bak", false},
        {"xrdml_data.xml", false},
        {"rdml_data", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry_name_matches(c.stored, "rdml_data.xml"), c.matches) << c.stored;
    }
    EXPECT_TRUE(entry_name_matches("sub\\a.xml", "sub/A.XML"));
}

// Extracts by both roads, into a file and into memory, checks that they end alike, and
// returns the result with the extracted bytes.
std::pair<ExtractResult, std::string> extract_both(const std::string& archive,
                                                   const ChooseXmlEntry& choose) {
    const TempXmlFile xml;
    const ExtractResult to_file = ExtractXMLFromRdml(archive, xml.path(), choose);
    // The old content shows that the memory road replaces or clears its target. After a failure
    // the file is expected empty, so anything still left in the string would break the comparison
    // below.
    std::string in_memory = "left over";
    const ExtractResult to_memory = extract_rdml_document(archive, choose, in_memory);
    const std::string content = read_file(xml.path());
    EXPECT_EQ(to_memory.status, to_file.status);
    EXPECT_EQ(to_memory.detail, to_file.detail);
    EXPECT_EQ(in_memory, content);
    return {to_file, content};
}

// One archive layout, what the user does in the choice dialog, and what must follow.
struct ExtractCase {
    const char* title;
    std::vector<ZipEntry> entries;
    // The entry the user picks; empty: the question must not be asked.
    std::function<std::optional<size_t>()> user;
    bool extracted;
    std::string content;               // of the temporary XML file after success
    std::vector<std::string> offered;  // names the dialog listed
    const char* message;               // the one message shown, or nullptr
};

TEST(ExtractXMLFromRdmlTest, FollowsTheEntryRules) {
    const auto pick = [](size_t index) { return [index] { return std::optional<size_t>(index); }; };
    const std::vector<ExtractCase> cases = {
        {"expected entry among others",
         {{"notes.txt", "n"}, {"rdml_data.xml", "<rdml/>"}, {"other.xml", "o"}},
         nullptr,
         true,
         "<rdml/>",
         {},
         nullptr},
        {"expected entry in capitals beside another XML entry",
         {{"other.xml", "o"}, {"RDML_DATA.XML", "<big/>"}},
         nullptr,
         true,
         "<big/>",
         {},
         nullptr},
        {"single entry data.XML taken without asking",
         {{"data.XML", "<d/>"}},
         nullptr,
         true,
         "<d/>",
         {},
         nullptr},
        {"single stored entry",
         {{"x.xml", "<s/>", ZIP_CM_STORE}},
         nullptr,
         true,
         "<s/>",
         {},
         nullptr},
        {"single text entry", {{"notes.txt", "n"}}, nullptr, false, "", {}, unzip_warning},
        {"two text entries, no dialog",
         {{"a.txt", "a"}, {"b.txt", "b"}},
         nullptr,
         false,
         "",
         {},
         unzip_warning},
        {"no entries", {}, nullptr, false, "", {}, unzip_warning},
        {"expected name only in a sub-folder opens the dialog",
         {{"sub/rdml_data.xml", "<sub/>"}, {"readme.txt", "r"}, {"other.xml", "<o/>"}},
         pick(1),
         true,
         "<o/>",
         {"sub/rdml_data.xml", "other.xml"},
         nullptr},
        {"the first entry chosen",
         {{"one.xml", "<1/>"}, {"two.Xml", "<2/>"}},
         pick(0),
         true,
         "<1/>",
         {"one.xml", "two.Xml"},
         nullptr},
        {"dialog closed without a choice",
         {{"one.xml", "<1/>"}, {"two.xml", "<2/>"}},
         [] { return std::optional<size_t>(); },
         false,
         "",
         {"one.xml", "two.xml"},
         nullptr},
        {"an index beyond the list chooses nothing",
         {{"one.xml", "<1/>"}, {"two.xml", "<2/>"}},
         pick(2),
         false,
         "",
         {"one.xml", "two.xml"},
         nullptr},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchFolder folder;
        const std::string archive = folder.file("in.rdml");
        write_zip(archive, c.entries);
        std::optional<std::vector<std::string>> offered;
        // extract_both extracts twice, so this runs once for each road and `offered` keeps the
        // list of the latest call. It stays unset if the question was never asked, which is how a
        // case with an empty `user` proves that no dialog was needed.
        const ChooseXmlEntry choose = [&](const std::vector<std::string>& names) {
            offered = names;
            return c.user ? c.user() : std::optional<size_t>();
        };
        const auto [result, content] = extract_both(archive, choose);
        EXPECT_EQ(result.ok(), c.extracted);
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(offered.has_value(), static_cast<bool>(c.user));
        if (offered) {
            EXPECT_EQ(*offered, c.offered);
        }
        // Three endings are told apart: a message means that no XML entry was found, failure
        // without a message means that the user chose nothing, and an index past the end of the
        // list counts as choosing nothing.
        if (c.message) {
            EXPECT_EQ(result.status, ExtractStatus::no_xml_entry);
            EXPECT_EQ(result.detail, c.message);
        } else if (!c.extracted) {
            EXPECT_EQ(result.status, ExtractStatus::not_chosen);
        }
    }
}

TEST(ExtractXMLFromRdmlTest, FileThatIsNoArchiveHasNoXmlEntry) {
    ScratchFolder folder;
    const std::string path = folder.file("plain.rdml");
    write_file(path, "<rdml version=\"1.2\"/> but not zipped");
    const TempXmlFile xml;
    const ExtractResult result = ExtractXMLFromRdml(path, xml.path(), nullptr);
    EXPECT_EQ(result.status, ExtractStatus::no_xml_entry);
    EXPECT_EQ(result.detail, unzip_warning);
}

void put_u32(std::string& bytes, size_t at, uint32_t value) {
    // ZIP numbers are little-endian, so the lowest byte goes first: 0x80000001 becomes 01 00 00
    // 80. This overwrites bytes in place, and the four must already exist.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

TEST(ExtractXMLFromRdmlTest, DamagedArchives) {
    // The end record of the directory is the last 22 bytes of an archive without a comment.
    // Cutting the file in half loses it, and the file no longer counts as an archive. The start of
    // the directory is stored 16 bytes into that record, thus 6 bytes before the end of the file.
    // The third case leaves all headers intact and damages only content, which the entry's
    // checksum reveals.
    const struct {
        const char* title;
        std::function<void(std::string&)> damage;
        ExtractStatus status;
        const char* message;
    } cases[] = {
        {"cut in half: no directory, so no ZIP archive",
         [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, ExtractStatus::no_xml_entry,
         unzip_warning},
        {"directory said to start beyond the file",
         [](std::string& bytes) { put_u32(bytes, bytes.size() - 6, 0x7fffffffu); },
         ExtractStatus::cannot_handle, rezip_information},
        {"entry data damaged",
         [](std::string& bytes) {
             for (size_t i = 100; i < 120; ++i) bytes[i] = static_cast<char>(~bytes[i]);
         },
         ExtractStatus::cannot_handle, rezip_information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchFolder folder;
        const std::string archive = folder.file("in.rdml");
        // The entry is stored, not deflated, so its bytes lie in the file as they are. Local
        // header and name take 30 + 13 = 43 bytes and the content 307, which puts the inverted
        // bytes 100 to 119 inside the content.
        write_zip(archive, {{"rdml_data.xml", std::string(300, 'r') + "<rdml/>", ZIP_CM_STORE}});
        std::string bytes = read_file(archive);
        c.damage(bytes);
        write_file(archive, bytes);
        const auto [result, content] = extract_both(archive, nullptr);
        EXPECT_EQ(content, "");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.detail, c.message);
    }
}

TEST(ExtractXMLFromRdmlTest, MissingFileFailsWithoutMessage) {
    ScratchFolder folder;
    EXPECT_EQ(extract_both(folder.file("absent.rdml"), nullptr).first.status,
              ExtractStatus::not_opened);
}

// Byte offsets of the size fields in the local header and the central directory entry of
// the first entry of an archive.
struct SizeFields {
    // Both values are where the headers themselves begin; claim_sizes adds the distance to the
    // size fields, which differs between them: 18 and 22 in the local header, 20 and 24 in the
    // directory entry.
    size_t local = 0;
    size_t central = 0;
};

SizeFields size_fields(const std::string& bytes) {
    SizeFields fields;
    fields.local = bytes.find(std::string("PK\x03\x04", 4));
    fields.central = bytes.find(std::string("PK\x01\x02", 4));
    if (fields.local == std::string::npos || fields.central == std::string::npos) {
        throw std::runtime_error("no zip headers");
    }
    return fields;
}

// Rewrites what the archive claims about its first entry's sizes.
void claim_sizes(const std::string& path, std::optional<uint32_t> compressed, uint32_t size) {
    std::string bytes = read_file(path);
    const SizeFields fields = size_fields(bytes);
    // Without a value the true compressed size stays. Each size is written to both headers alike,
    // so that the two agree and an archive is refused for what it claims, not because its headers
    // contradict each other.
    if (compressed) {
        put_u32(bytes, fields.local + 18, *compressed);
        put_u32(bytes, fields.central + 20, *compressed);
    }
    put_u32(bytes, fields.local + 22, size);
    put_u32(bytes, fields.central + 24, size);
    write_file(path, bytes);
}

TEST(ExtractXMLFromRdmlTest, RefusesEntriesThatClaimWhatTheyDoNotHold) {
    const std::string document(1000, 'x');
    // The content is 1000 equal bytes, which deflate to a few dozen at most. The claims of 10 and
    // 2000 bytes are wrong only once the data is inflated. The claim of 50,000,000 can be refused
    // beforehand: deflate reaches roughly 1032 to 1 at best, so it would take more than 48,000
    // compressed bytes. The claim of 5000 stored bytes exceeds the whole file, and 0x80000001 is 2
    // GiB plus one byte.
    const struct {
        const char* title;
        zip_int32_t method;
        std::optional<uint32_t> compressed;
        uint32_t size;
    } cases[] = {
        {"above 2 GiB", ZIP_CM_DEFLATE, std::nullopt, 0x80000001u},
        {"stored entry larger than the archive", ZIP_CM_STORE, 5000u, 5000u},
        {"deflated entry inflating beyond its claim", ZIP_CM_DEFLATE, std::nullopt, 10u},
        {"deflated entry inflating short of its claim", ZIP_CM_DEFLATE, std::nullopt, 2000u},
        {"deflated entry claiming more than its data can inflate to", ZIP_CM_DEFLATE, std::nullopt,
         50'000'000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchFolder folder;
        const std::string archive = folder.file("in.rdml");
        write_zip(archive, {{"rdml_data.xml", document, c.method}});
        claim_sizes(archive, c.compressed, c.size);
        const auto [result, content] = extract_both(archive, nullptr);
        EXPECT_EQ(content, "");
        EXPECT_EQ(result.status, ExtractStatus::cannot_handle);
        EXPECT_EQ(result.detail, rezip_information);
    }
}

// Unlike put_u32, which overwrites at an offset, this appends to the end, low byte first.
// zeros_archive builds its headers by calling it in field order.
void put_u16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>(value >> 8);
}

void append_u32(std::string& bytes, uint32_t value) {
    put_u16(bytes, static_cast<uint16_t>(value & 0xffff));
    put_u16(bytes, static_cast<uint16_t>(value >> 16));
}

// A true archive whose one deflated entry "rdml_data.xml" holds `mebibytes` MiB of
// zeros. The deflate stream repeats one fully flushed block of 1 MiB, so the archive
// stays small however large the entry is.
std::string zeros_archive(uint32_t mebibytes) {
    const std::string block_input(1 << 20, '\0');
    std::string block(compressBound(block_input.size()) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block_input.data()));
    stream.avail_in = static_cast<uInt>(block_input.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    // A full flush ends the output on a byte boundary and makes the compressor forget the text
    // before it. Only so can the same bytes be repeated any number of times and still inflate
    // correctly. 1 MiB of zeros shrinks to about 1 KiB, so the archive of 2049 MiB takes only some
    // 2 MiB.
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - stream.avail_out);
    deflateEnd(&stream);
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block_input.data()),
                                  static_cast<uInt>(block_input.size()));

    std::string data;
    uLong crc = 0;
    for (uint32_t i = 0; i < mebibytes; ++i) {
        data += block;
        // The checksum of the whole is combined from that of one block, which spares running crc32
        // over gigabytes of zeros. The last argument is the uncompressed length of the part added,
        // not its deflated length.
        crc = i == 0 ? block_crc : crc32_combine(crc, block_crc, 1 << 20);
    }
    // None of the repeated blocks is marked as the last one, so without this ending the stream
    // would be incomplete and a reader would ask for more. The length 2 is needed because the
    // second byte is zero.
    data += std::string("\x03\x00", 2);  // the final, empty fixed-Huffman block
    // The size must fit the 32-bit header fields, so `mebibytes` has to stay below 4096; 2049
    // gives 2,148,532,224.
    const uint32_t size = mebibytes << 20;
    const std::string name = "rdml_data.xml";

    std::string bytes;
    append_u32(bytes, 0x04034b50);
    for (uint16_t field : {20, 0, 8, 0, 0x21}) put_u16(bytes, field);
    append_u32(bytes, static_cast<uint32_t>(crc));
    append_u32(bytes, static_cast<uint32_t>(data.size()));
    append_u32(bytes, size);
    put_u16(bytes, static_cast<uint16_t>(name.size()));
    put_u16(bytes, 0);
    bytes += name + data;
    // Taken before the directory is written, since the end record must hold the offset at which
    // the directory starts. Its size is likewise measured before the end record is appended.
    const auto directory = static_cast<uint32_t>(bytes.size());
    append_u32(bytes, 0x02014b50);
    for (uint16_t field : {20, 20, 0, 8, 0, 0x21}) put_u16(bytes, field);
    append_u32(bytes, static_cast<uint32_t>(crc));
    append_u32(bytes, static_cast<uint32_t>(data.size()));
    append_u32(bytes, size);
    for (uint16_t field :
         {static_cast<uint16_t>(name.size()), uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
        put_u16(bytes, field);
    }
    append_u32(bytes, 0);  // external attributes
    append_u32(bytes, 0);  // offset of the local header
    bytes += name;
    const auto directory_size = static_cast<uint32_t>(bytes.size()) - directory;
    append_u32(bytes, 0x06054b50);
    for (uint16_t field : {0, 0, 1, 1}) put_u16(bytes, field);
    append_u32(bytes, directory_size);
    append_u32(bytes, directory);
    put_u16(bytes, 0);
    return bytes;
}

TEST(ExtractXMLFromRdmlTest, RefusesATrueEntryAbove2GiBBeforeWritingIt) {
    ScratchFolder folder;
    const std::string small = folder.file("small.rdml");
    write_file(small, zeros_archive(3));
    const TempXmlFile xml;
    // The hand-made archive is sound: a small one extracts.
    ASSERT_TRUE(ExtractXMLFromRdml(small, xml.path(), nullptr).ok());
    EXPECT_EQ(std::filesystem::file_size(xml.path()), 3u << 20);

    // 2049 MiB is 1 MiB above the limit, and here the headers tell the truth, so the refusal rests
    // on the size alone. The target still holds the 3 MiB of the small archive, so its size of 0
    // shows that old content does not survive a refused extraction.
    const std::string large = folder.file("large.rdml");
    write_file(large, zeros_archive(2049));
    const ExtractResult result = ExtractXMLFromRdml(large, xml.path(), nullptr);
    EXPECT_EQ(std::filesystem::file_size(xml.path()), 0u);
    EXPECT_EQ(result.status, ExtractStatus::cannot_handle);
    EXPECT_EQ(result.detail, rezip_information);
}

TEST(ExtractXMLFromRdmlTest, RefusesMethodsOtherThanStoreAndDeflate) {
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "no bzip2 in libzip";
    ScratchFolder folder;
    const std::string archive = folder.file("in.rdml");
    write_zip(archive, {{"rdml_data.xml", "<rdml/>", ZIP_CM_BZIP2}});
    const TempXmlFile xml;
    const ExtractResult result = ExtractXMLFromRdml(archive, xml.path(), nullptr);
    EXPECT_EQ(result.status, ExtractStatus::cannot_handle);
    EXPECT_EQ(result.detail, rezip_information);
}

TEST(ExtractXMLFromRdmlTest, RefusesEncryptedEntries) {
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "no AES in libzip";
    ScratchFolder folder;
    const std::string archive = folder.file("in.rdml");
    const std::string content = "<rdml/>";
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // `content` must live until then.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, "rdml_data.xml", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(
        zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"),
        0);
    ASSERT_EQ(zip_close(zip), 0);
    const TempXmlFile xml;
    const ExtractResult result = ExtractXMLFromRdml(archive, xml.path(), nullptr);
    EXPECT_EQ(result.status, ExtractStatus::cannot_handle);
    EXPECT_EQ(result.detail, rezip_information);
}

TEST(AddXMLToRDMLTest, NewArchiveHoldsTheSingleDeflatedEntry) {
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    const std::string document =
        "<?xml version=\"1.0\"?>\n<rdml>" + std::string(500, 'a') + "</rdml>";
    write_file(xml, document);
    const std::string archive = folder.file("out.rdml");
    AddXMLToRDML(archive, xml);
    const std::vector<ZipEntry> entries = read_zip(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "rdml_data.xml");
    EXPECT_EQ(entries[0].content, document);
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_LT(std::filesystem::file_size(archive), document.size());
    // Nothing but the two files: libzip's temporary file was renamed.
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"doc.xml", "out.rdml"}));
}

TEST(AddXMLToRDMLTest, ReplacesOnlyTheDocumentOfAnExistingArchive) {
    ScratchFolder folder;
    const std::string archive = folder.file("out.rdml");
    // The entry in capitals matches the document's name and has to give way, while the one in the
    // sub-folder does not match and must stay. The archive is written twice: if the second run
    // added its document without removing that of the first, there would be four entries. The new
    // document goes to the end under the name in small letters.
    write_zip(
        archive,
        {{"notes.txt", "keep me"}, {"RDML_DATA.XML", "<old/>"}, {"sub/rdml_data.xml", "<sub/>"}});
    const std::string xml = folder.file("doc.xml");
    write_file(xml, "<first/>");
    AddXMLToRDML(archive, xml);
    write_file(xml, "<second/>");
    AddXMLToRDML(archive, xml);
    const std::vector<ZipEntry> entries = read_zip(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "notes.txt");
    EXPECT_EQ(entries[0].content, "keep me");
    EXPECT_EQ(entries[1].name, "sub/rdml_data.xml");
    EXPECT_EQ(entries[1].content, "<sub/>");
    EXPECT_EQ(entries[2].name, "rdml_data.xml");
    EXPECT_EQ(entries[2].content, "<second/>");
}

TEST(AddXMLToRDMLTest, EmptyDocumentIsStored) {
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    write_file(xml, "");
    const std::string archive = folder.file("out.rdml");
    AddXMLToRDML(archive, xml);
    const std::vector<ZipEntry> entries = read_zip(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content, "");
    // Deflating nothing would only add bytes, so the empty document is expected under the method
    // store. It still gets its entry.
    EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
}

TEST(AddXMLToRDMLTest, RefusesAndKeepsAFileThatIsNoArchive) {
    ScratchFolder folder;
    const std::string archive = folder.file("notes.rdml");
    write_file(archive, "my own notes, not a zip archive");
    const std::string xml = folder.file("doc.xml");
    write_file(xml, "<rdml/>");
    EXPECT_THROW(AddXMLToRDML(archive, xml), RdmlError);
    EXPECT_EQ(read_file(archive), "my own notes, not a zip archive");
}

TEST(AddXMLToRDMLTest, FailuresAreReportedAndWriteNothing) {
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    write_file(xml, "<rdml/>");
    // Two ways to fail: the document to pack does not exist, or the folder for the archive does
    // not. The listing afterwards proves that neither attempt left a partial archive or a
    // temporary file behind.
    EXPECT_THROW(AddXMLToRDML(folder.file("out.rdml"), folder.file("absent.xml")), RdmlError);
    EXPECT_THROW(AddXMLToRDML(folder.file("no-folder/out.rdml"), xml), RdmlError);
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"doc.xml"}));
}

TEST(AddXMLToRDMLTest, PackedDocumentExtractsUnchanged) {
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    std::string document = "<?xml version=\"1.0\"?>\n<rdml>";
    for (int i = 0; i < 2000; ++i) document += "<cq>" + std::to_string(i) + ".5</cq>";
    document += "</rdml>";
    write_file(xml, document);
    const std::string archive = folder.file("out.rdml");
    AddXMLToRDML(archive, xml);
    const auto [result, content] = extract_both(archive, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(content, document);
}

// A document of many deflate blocks (six of 256 KiB, made side by side) is one standard
// deflate stream: libzip and unzip read it, its checksum is the document's, the archive is the same
// at any thread count, and priming each block with the text before it keeps it about as small as
// one serial stream.
TEST(AddXMLToRDMLTest, ADocumentOfManyBlocksIsOneStandardStream) {
    ScratchFolder folder;
    const std::string xml = folder.file("doc.xml");
    std::string document = "<?xml version=\"1.0\"?>\n<rdml>";
    std::uint32_t state = 12345;
    // 5 << 18 is five blocks of 256 KiB, or 1,310,720 bytes. The 777 on top push the document into
    // a sixth, short block, so both full blocks and a partial last one are covered.
    while (document.size() < (std::size_t{5} << 18) + 777) {
        // A fixed start and unsigned arithmetic, which wraps at 2^32, give the same document on
        // each run and platform. The varying ids and values keep it from deflating to almost
        // nothing, which would make the comparison of sizes below meaningless.
        state = state * 1664525u + 1013904223u;
        document += "<react id=\"" + std::to_string(state % 9973) + "\"><cq>" +
                    std::to_string(15 + state % 2000 / 100.0) + "</cq></react>\n";
    }
    document += "</rdml>";
    write_file(xml, document);
    std::vector<std::string> archives;
    for (const int threads : {1, 3, 8}) {
        // The thread count is not a parameter of AddXMLToRDML but a setting that outlasts the
        // call, hence the return to 0 after the loop. Each count writes an archive of its own, so
        // the runs start alike, without a file to replace.
        set_parallel_threads(threads);
        const std::string archive = folder.file("out" + std::to_string(threads) + ".rdml");
        AddXMLToRDML(archive, xml);
        archives.push_back(read_file(archive));
    }
    set_parallel_threads(0);
    EXPECT_EQ(archives[1], archives[0]);
    EXPECT_EQ(archives[2], archives[0]);

    const std::string archive = folder.file("out1.rdml");
    const std::vector<ZipEntry> entries = read_zip(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both documents, more than a
    // megabyte each, on a mismatch.
    EXPECT_TRUE(entries[0].content == document);
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
    // The deflated bytes as stored: every block but the last ends in a sync flush, the
    // empty stored block 00 00 FF FF, which a serial stream does not hold.
    std::string deflated(stat.comp_size, '\0');
    zip_file_t* raw = zip_fopen_index(zip, 0, ZIP_FL_COMPRESSED);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(zip_fread(raw, deflated.data(), deflated.size()),
              static_cast<zip_int64_t>(deflated.size()));
    zip_fclose(raw);
    zip_discard(zip);
    int flushes = 0;
    // The length 4 is needed, as the pattern begins with zero bytes and would otherwise be read as
    // an empty string. Six blocks have five flushes between them; the check asks for at least five
    // because the same four bytes may also turn up by chance in compressed data.
    for (size_t at = deflated.find(std::string("\0\0\xff\xff", 4)); at != std::string::npos;
         at = deflated.find(std::string("\0\0\xff\xff", 4), at + 4)) {
        ++flushes;
    }
    EXPECT_GE(flushes, 5);
    // Blocks made side by side have a checksum each, so the value in the header must be their
    // combination in the right order. Computing it anew over the whole document proves that.
    EXPECT_EQ(stat.crc, crc32(0, reinterpret_cast<const Bytef*>(document.data()),
                              static_cast<uInt>(document.size())));
    EXPECT_EQ(stat.size, document.size());
    // One serial raw deflate stream at level 9, as the reference of size.
    z_stream serial{};
    ASSERT_EQ(deflateInit2(&serial, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string reference(deflateBound(&serial, static_cast<uLong>(document.size())), '\0');
    serial.next_in = reinterpret_cast<Bytef*>(document.data());
    serial.avail_in = static_cast<uInt>(document.size());
    serial.next_out = reinterpret_cast<Bytef*>(reference.data());
    serial.avail_out = static_cast<uInt>(reference.size());
    ASSERT_EQ(deflate(&serial, Z_FINISH), Z_STREAM_END);
    const double serial_size = static_cast<double>(serial.total_out);
    deflateEnd(&serial);
    // Blocks compressed without the text before them would lose matches at each start, and each
    // flush costs a few bytes. One per cent is the room allowed for both.
    EXPECT_LT(static_cast<double>(stat.comp_size), serial_size * 1.01);

    // Where the unzip command is not installed, this check is passed over and the test rests on
    // libzip alone.
    if (std::system("command -v unzip >/dev/null") == 0) {
        EXPECT_EQ(std::system(("unzip -tq '" + archive + "' >/dev/null").c_str()), 0);
    }
}

// Points TMPDIR at a folder for the life of the object.
class TemporaryFolderOverride {
  public:
    explicit TemporaryFolderOverride(const std::string& folder) {
        // The value is copied into a string because the pointer from getenv may become invalid
        // with the setenv that follows. A TMPDIR that was not set leaves old_ empty, and the
        // destructor then removes the variable instead of setting it to "".
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

  private:
    std::optional<std::string> old_;
};

TEST(TempXmlFileTest, LivesInTheTemporaryFolderAndGoesOnEveryPath) {
    ScratchFolder folder;
    // Declared after the scratch folder and thus destroyed before it, so that TMPDIR no longer
    // names the folder when the folder goes. The setting holds for the whole process.
    const TemporaryFolderOverride in_folder(folder.path().string());
    std::string kept;
    {
        const TempXmlFile first;
        const TempXmlFile second;
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(std::filesystem::path(first.path()).parent_path(), folder.path());
        EXPECT_EQ(std::filesystem::path(first.path()).extension(), ".xml");
        EXPECT_TRUE(std::filesystem::exists(first.path()));
        EXPECT_EQ(folder.listing().size(), 2u);
    }
    EXPECT_TRUE(folder.listing().empty());

    try {
        const TempXmlFile during_import;
        write_file(during_import.path(), "<rdml/>");
        throw std::runtime_error("import stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(folder.listing().empty());

    // This object creates a file of its own at once. The move assignment has to delete that file
    // before taking over the other, and the object moved from must not delete what it gave away.
    // One file left, under the old path, shows both.
    TempXmlFile moved_to;
    {
        TempXmlFile moved_from;
        kept = moved_from.path();
        moved_to = std::move(moved_from);
    }
    EXPECT_EQ(moved_to.path(), kept);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(folder.listing().size(), 1u);
}

TEST(TempXmlFileTest, RemoveDeletesTheFileBeforeTheObjectGoes) {
    ScratchFolder folder;
    const TemporaryFolderOverride in_folder(folder.path().string());
    TempXmlFile xml;
    write_file(xml.path(), "<rdml/>");
    xml.remove();
    EXPECT_TRUE(xml.path().empty());
    EXPECT_TRUE(folder.listing().empty());
    // The slots of removed files serve again: more files one after the other than exist
    // at once.
    for (int i = 0; i < 100; ++i) TempXmlFile next;
    EXPECT_TRUE(folder.listing().empty());
}

// The file is in the cleanup list: a process whose main() installed the cleanup handler
// and that a signal ends leaves it behind no more than a finished import does.
TEST(TempXmlFileTest, AProcessEndedBySignalLeavesNoFile) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ScratchFolder folder;
        const TemporaryFolderOverride in_folder(folder.path().string());
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An import that holds its temporary file and is interrupted.
            ::close(ends[0]);
            // SIGQUIT by default also writes a core file; the limit of 0 keeps the child from
            // leaving one when the handler raises the signal again.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            struct sigaction action {};
            action.sa_handler = &remove_files_and_reraise;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal_number, &action, nullptr);
            const TempXmlFile first;
            const TempXmlFile held;
            write_file(held.path(), "<rdml version=\"1.2\"/>");
            const std::string line = first.path() + "\n" + held.path() + "\n";
            // Sent only after both files exist, so the parent cannot send the signal too early. On
            // failure _exit ends the child at once, without running the parent's exit handlers or
            // the rest of the tests in the copy.
            if (::write(ends[1], line.data(), line.size()) < 0) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ends[1]);
        std::string paths;
        char buffer[512];
        // Both paths, each ended by a line break; the child keeps the pipe open.
        while (std::count(paths.begin(), paths.end(), '\n') < 2) {
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            // A child that dies early closes the last write end, as the parent has closed its own,
            // and read then returns 0. Without that close the parent would wait forever.
            if (n <= 0) break;
            paths.append(buffer, static_cast<size_t>(n));
        }
        ::close(ends[0]);
        EXPECT_EQ(folder.listing().size(), 2u) << paths;
        ::kill(child, signal_number);
        // The child sleeps in pause() and never leaves its scope, so no destructor runs there: if
        // the files are gone, the handler removed them. The wait comes before the folder is looked
        // at, because kill returns before the child has ended.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The signal still ends the process as it would have without the handler.
        EXPECT_TRUE(WIFSIGNALED(status)) << signal_number;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(folder.listing().empty()) << signal_number << ": " << paths;
    }
}

TEST(TempXmlFileTest, InstallsNoSignalHandler) {
    const TempXmlFile xml;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        // With a null new action, sigaction only reports the handler in force and changes nothing.
        // Cleaning up on a signal is thus left to the program, which has to install
        // remove_files_and_reraise itself, as the child above does.
        ASSERT_EQ(::sigaction(signal_number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << signal_number;
    }
}

TEST(TempXmlFileTest, UnusableTemporaryFolderIsReported) {
    ScratchFolder folder;
    const TemporaryFolderOverride in_folder(folder.file("absent"));
    // The folder named by TMPDIR does not exist, so no file can be created there. The constructor
    // throws, and no object with an unusable path comes into being.
    EXPECT_THROW(TempXmlFile(), RdmlError);
}

}  // namespace
}  // namespace velmora
