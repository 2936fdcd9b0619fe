/*
 * Checks how a request path is resolved to a stored front-end file and its MIME type, and that the
 * file comes back decompressed. The fixture compresses six small files with Brotli into one blob
 * and records the offset, sizes and script hash of each. Providers are made from those records and
 * a pointer into the blob, so the fixture's data has to be complete first and stay in place while
 * they are used. The last test looks at the embedded table instead.
 */
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asset_table_cases {

// A small table built the way the build step builds the real one.
class AssetTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/index.html", "<!doctype html><div id=\"root\"></div>", nullptr);
    add("/assets/index-Ab12Cd34.js", "console.log('entry')", "'sha256-x'");
    add("/assets/pdf.worker-Zz99Yy88.mjs", "self.onmessage=null", "'sha256-y'");
    add("/assets/index-Ef56Gh78.css", "body{}", nullptr);
    add("/docs.html", "<p>docs</p>", nullptr);
    add("/guide/index.html", "<p>guide</p>", nullptr);
    // Done only after the last add. The records point at the characters of the owned paths, and a
    // growing records_ could move those strings.
    for (auto& o : records_) raw_.push_back(shell::AssetRecord{o.path.c_str(), o.offset, o.size, o.raw_size, o.hash});
  }

  // Compresses one file onto the end of the blob and notes where it lies.
  void add(std::string path, const std::string& content, const char* hash) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    // Holds the room in the buffer before the call and the compressed length after it.
    size_t n = out.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, content.size(),
                                      reinterpret_cast<const uint8_t*>(content.data()), &n,
                                      reinterpret_cast<uint8_t*>(out.data())));
    // Must come before the append, while the size of the blob is still the offset of the new file.
    records_.push_back({std::move(path), blob_.size(), n, content.size(), hash});
    blob_.append(out.data(), n);
  }

  // Takes the blob's address at the time of the call, so the blob must not grow afterwards.
  shell::AssetProvider provider() const {
    return shell::AssetProvider(raw_, reinterpret_cast<const unsigned char*>(blob_.data()));
  }

  struct AssetRecordOwner {
    std::string path;
    size_t offset, size, raw_size;
    const char* hash;
  };
  std::vector<AssetRecordOwner> records_;
  std::vector<shell::AssetRecord> raw_;
  std::string blob_;
};

// A query is cut off, /docs finds docs.html and /guide/ finds its index.html. Anything else
// unknown gets the entry document, even a missing script, which then has the type text/html.
TEST_F(AssetTableTest, RequestsResolveToTheirFileOrTheEntryDocument) {
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  } cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html?spotlight=true", "/index.html", "text/html"},
      {"/assets/index-Ab12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/assets/pdf.worker-Zz99Yy88.mjs", "/assets/pdf.worker-Zz99Yy88.mjs", "text/javascript"},
      {"/assets/index-Ef56Gh78.css", "/assets/index-Ef56Gh78.css", "text/css"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/k8s/deployment/web-frontend", "/index.html", "text/html"},  // a route of the page router
      {"/container", "/index.html", "text/html"},
      {"/assets/missing-00000000.js", "/index.html", "text/html"},
  };
  auto assets = provider();
  for (const auto& c : cases) {
    shell::Asset a = assets.serve(c.request);
    EXPECT_EQ(a.path, c.served) << c.request;
    EXPECT_EQ(a.mime_type, c.type) << c.request;
  }
}

TEST_F(AssetTableTest, ServedBytesAreTheDecompressedFile) {
  auto assets = provider();
  EXPECT_EQ(assets.serve("/assets/index-Ab12Cd34.js").bytes, "console.log('entry')");
  // Unlike serve, get does not fall back to the entry document.
  EXPECT_EQ(assets.get("/nope"), std::nullopt);
  // Files recorded with a null hash are left out, and the others keep the order of the table.
  EXPECT_EQ(assets.script_hashes(), (std::vector<std::string>{"'sha256-x'", "'sha256-y'"}));
  EXPECT_EQ(assets.list().size(), 6u);
}

TEST_F(AssetTableTest, CorruptStreamIsReportedNotServed) {
  // Record 1 is the entry script. Changing two bytes of its stream in place leaves all offsets and
  // sizes correct, so only decompression can notice the damage.
  blob_[records_[1].offset + 1] ^= 0x5a;
  blob_[records_[1].offset + 2] ^= 0x5a;
  auto assets = provider();
  EXPECT_THROW(assets.get("/assets/index-Ab12Cd34.js"), std::runtime_error);
}

TEST(EmbeddedAssets, TableHoldsTheBuiltFrontEnd) {
  auto assets = shell::AssetProvider::embedded();
  auto entry = assets.get("/index.html");
  ASSERT_TRUE(entry.has_value());
  EXPECT_NE(entry->find("<div id=\"root\"></div>"), std::string::npos);
  for (const auto& [path, bytes] : assets.list()) {
    // Apart from the entry document, only files below /assets/ are allowed.
    EXPECT_TRUE(path == "/index.html" || path.starts_with("/assets/")) << path;
    EXPECT_FALSE(bytes.empty()) << path;
  }
}

}  // namespace asset_table_cases
