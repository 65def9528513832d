/*
 * Tests UIImage's checks on raw RGBA input, its PNG encoding and decoding, and how
 * writePNGFileAtomically replaces a file or fails. Pixels come from a seeded generator, so every
 * run sees the same bytes, and a minimum alpha of 255 makes them fully opaque so they can be
 * compared exactly. The failure cases write into a small tmpfs mount and are skipped when it
 * cannot be mounted.
 */
#include "platform/ui/UIImage.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace vantri {
namespace {

// Makes width * height pixels of four bytes each, with colour bytes from 0 to 255 and alpha from
// minAlpha to 255.
std::vector<std::uint8_t> noise(int width, int height, std::uint8_t minAlpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> alpha(minAlpha, 255);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = std::uint8_t(byte(rng));
        rgba[i + 1] = std::uint8_t(byte(rng));
        rgba[i + 2] = std::uint8_t(byte(rng));
        rgba[i + 3] = std::uint8_t(alpha(rng));
    }
    return rgba;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UIImageTest, RejectsSizesBuffersAndScalesThatDoNotFit) {
    struct Case {
        const char* what;
        int width, height;
        std::size_t bytes;
        double scale;
    };
    // A 4 by 4 image needs exactly 4 * 4 * 4 = 64 bytes, so 63 is one byte short and 68 is one
    // pixel too many.
    const Case cases[] = {
        {"zero width", 0, 4, 0, 1.0},
        {"negative height", 4, -1, 16, 1.0},
        {"buffer one byte short", 4, 4, 63, 1.0},
        {"buffer one pixel long", 4, 4, 68, 1.0},
        {"zero scale", 4, 4, 64, 0.0},
        {"NaN scale", 4, 4, 64, std::numeric_limits<double>::quiet_NaN()},
        {"wider than Cairo allows", UIImage::kMaxSide + 1, 1,
         std::size_t(UIImage::kMaxSide + 1) * 4, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            UIImage::imageWithRGBA(c.width, c.height, std::vector<std::uint8_t>(c.bytes), c.scale),
            nullptr)
            << c.what;
    }
    // 6 by 4 pixels at scale 2 give a size of 3 by 2, and 96 bytes is 6 * 4 * 4.
    const auto image = UIImage::imageWithRGBA(6, 4, std::vector<std::uint8_t>(96), 2.0);
    ASSERT_NE(image, nullptr);
    EXPECT_DOUBLE_EQ(image->width(), 3.0);
    EXPECT_DOUBLE_EQ(image->height(), 2.0);
    // Column 6 is one past the last column, so there is no pixel to return.
    EXPECT_FALSE(image->pixelAt(6, 0).has_value());
}

TEST(UIImageTest, OpaquePixelsSurviveAPngRoundTripExactly) {
    // An odd width checks that row strides are honoured both ways.
    const auto rgba = noise(37, 23, 255, 1);
    const auto image = UIImage::imageWithRGBA(37, 23, rgba);
    ASSERT_NE(image, nullptr);
    const auto png = UIImagePNGRepresentation(*image);
    ASSERT_TRUE(png.has_value());
    const auto back = UIImage::imageWithData(*png);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelWidth(), 37);
    EXPECT_EQ(back->pixelHeight(), 23);
    EXPECT_EQ(back->rgba(), rgba);
}

TEST(UIImageTest, TranslucentPixelsComeBackWithinRounding) {
    auto rgba = noise(16, 16, 128, 2);
    rgba[3] = 0; // one fully transparent pixel
    const auto image = UIImage::imageWithRGBA(16, 16, rgba);
    const auto back = UIImage::imageWithData(UIImagePNGRepresentation(*image).value());
    ASSERT_NE(back, nullptr);
    // The fully transparent pixel comes back with all four bytes zero, whatever its colour was.
    EXPECT_EQ(*back->pixelAt(0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    for (std::size_t i = 4; i < rgba.size(); ++i) {
        // Every other byte may differ from the original by at most one, from rounding.
        ASSERT_LE(std::abs(int(back->rgba()[i]) - int(rgba[i])), 1) << "byte " << i;
    }
}

TEST(UIImageTest, RefusesDataThatIsNotASanePng) {
    const auto png = UIImagePNGRepresentation(*UIImage::imageWithRGBA(8, 8, noise(8, 8, 255, 3)));
    ASSERT_TRUE(png.has_value());
    std::string huge = *png;
    // Width and height fields of the header: 100000 x 100000 must be refused before decoding.
    const char big[4] = {0x00, 0x01, char(0x86), char(0xA0)};
    huge.replace(16, 4, big, 4);
    huge.replace(20, 4, big, 4);

    // Empty data, plain text, half of a valid PNG and the oversized header are each refused.
    const std::string cases[] = {"", "not a png at all", png->substr(0, png->size() / 2), huge};
    for (const auto& data : cases) {
        EXPECT_EQ(UIImage::imageWithData(data), nullptr) << data.size() << " bytes";
    }
    EXPECT_EQ(UIImage::imageWithContentsOfFile("/nonexistent/picture.png"), nullptr);
}

TEST(UIImageTest, WritesAFileThatReadsBackAndReplacesTheOldOne) {
    test::ScratchFolder folder;
    const auto path = folder.path() / "snapshot.png";
    const auto first = UIImage::imageWithRGBA(4, 4, noise(4, 4, 255, 4));
    const auto second = UIImage::imageWithRGBA(5, 3, noise(5, 3, 255, 5));
    // An empty message means the write succeeded; the second write then replaces the first file.
    ASSERT_TRUE(writePNGFileAtomically(*first, path).message.empty());
    const auto error = writePNGFileAtomically(*second, path);
    ASSERT_TRUE(error.message.empty()) << error.message;
    const auto back = UIImage::imageWithContentsOfFile(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rgba(), second->rgba());
    // Only the finished file is in the folder, with no temporary file left beside it.
    EXPECT_EQ(test::folderEntries(folder.path()), std::set<std::string>{"snapshot.png"});
}

// A write that cannot complete names the file and the reason and leaves what was there before,
// with no half-written or temporary file beside it.
TEST(UIImageTest, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
    // Noise does not compress: the PNG is about 256 KiB, far more than the 64 KiB disk.
    const auto big = UIImage::imageWithRGBA(256, 256, noise(256, 256, 255, 6));
    const auto small = UIImage::imageWithRGBA(2, 2, noise(2, 2, 255, 7));

    struct Case {
        const char* what;
        const char* options;
        bool readOnly;
        int code;
    };
    const Case cases[] = {
        {"full disk", "size=64k", false, ENOSPC},
        {"read-only folder", "size=64k", true, EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder folder;
        const auto disk = folder.path() / "disk";
        test::TmpfsMount mount(disk, c.options, false);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.error();
        }
        const auto path = disk / "snapshot.png";
        // The small image still fits on the disk, giving an existing file that the failed write
        // must leave untouched.
        ASSERT_TRUE(writePNGFileAtomically(*small, path).message.empty());
        const std::string before = readFile(path);
        if (c.readOnly) {
            // Remounting read-only makes the write fail with EROFS instead of running out of
            // space.
            ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }

        const FileError error = writePNGFileAtomically(*big, path);
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.message.find(path.string()), std::string::npos) << error.message;
        // The message must contain both the path and the system's text for the error code.
        EXPECT_NE(error.message.find(std::strerror(c.code)), std::string::npos) << error.message;
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(test::folderEntries(disk), std::set<std::string>{"snapshot.png"});
    }
}

TEST(UIImageTest, AMissingFolderIsAnErrorNotACrash) {
    test::ScratchFolder folder;
    const auto path = folder.path() / "missing" / "snapshot.png";
    const FileError error =
        writePNGFileAtomically(*UIImage::imageWithRGBA(1, 1, {1, 2, 3, 255}), path);
    // A missing parent folder gives ENOENT, and the message still names the path.
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_NE(error.message.find(path.string()), std::string::npos) << error.message;
}

} // namespace
} // namespace vantri
