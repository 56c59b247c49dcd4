/*
 * Pins down how DRXBufferEx grows, consumes and frees, with the template argument as its inline
 * capacity. Small inline sizes force the bytes onto the heap, larger ones keep them inside the
 * object, and both must give the same content. The exact capacities are part of what is tested, so
 * a new growth rule means new tables here.
 */
#include "drx/Buffer.h"

#include <gtest/gtest.h>

#include <string>

TEST(Buffer, OneByteAppendsGrowInSteps)
{
    drx::DRXBufferEx<1u> buffer;
    EXPECT_EQ(buffer.GetCapacity(), 1u);
    struct Step {
        uint32_t length;
        // Capacities are one below a multiple of 256 up to 1023, then one below a multiple of
        // 4096: length 256 gives 511, and 1024 jumps to 4095.
        uint32_t capacity;
    } steps[] = {{1, 255}, {255, 255}, {256, 511}, {512, 767}, {768, 1023}, {1023, 1023}, {1024, 4095}, {4095, 4095}, {4096, 8191}};
    uint32_t length = 0;
    for (const Step& step : steps) {
        while (length < step.length) {
            unsigned char byte = static_cast<unsigned char>(length);
            buffer.Append(&byte, 1);
            ++length;
        }
        EXPECT_EQ(buffer.GetCapacity(), step.capacity) << "at length " << step.length;
    }
    // Each byte holds the low 8 bits of its index, so bytes lost or moved while growing would
    // show.
    for (uint32_t i = 0; i < buffer.GetLength(); ++i)
        ASSERT_EQ(buffer.GetBuffer()[i], static_cast<unsigned char>(i));
}

TEST(Buffer, ConsumeThenAppendKeepsOrder)
{
    // With 1 inline byte the 20 characters must leave the object; with 64 they fit.
    for (uint32_t inlineSize : {1u, 64u}) {
        std::string all = "0123456789abcdefghij";
        auto check = [&](auto& buffer) {
            buffer.Append(all.data(), 20);
            buffer.Consume(10);
            buffer.Append("KLMNO", 5);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetBuffer()), buffer.GetLength()),
                      "abcdefghijKLMNO");
            // Only 15 bytes remain, so asking for 100 must empty the buffer and not underflow the
            // length.
            buffer.Consume(100);
            EXPECT_EQ(buffer.GetLength(), 0u);
            buffer.Append("x", 1);
            EXPECT_EQ(buffer.GetBuffer()[0], 'x');
        };
        if (inlineSize == 1) {
            drx::DRXBufferEx<1u> b;
            check(b);
        } else {
            drx::DRXBufferEx<64u> b;
            check(b);
        }
    }
}

TEST(Buffer, SizesRoundToStepsAndFreeReturnsInline)
{
    struct Case {
        // One append in a single piece must end at the same steps as byte-by-byte growth: 5000
        // gives 8191.
        uint32_t append;
        uint32_t capacity;
    } cases[] = {{10, 255}, {1000, 1023}, {1024, 4095}, {5000, 8191}};
    for (const Case& c : cases) {
        drx::DRXBufferEx<1u> buffer;
        std::string bytes(c.append, 'z');
        buffer.Append(bytes.data(), c.append);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.append;
        buffer.Free();
        EXPECT_EQ(buffer.GetCapacity(), 1u);
        EXPECT_EQ(buffer.GetLength(), 0u);
    }
    drx::DRXBufferEx<2000u> text;
    text.Append("hello");
    text.Append(" world");
    EXPECT_EQ(text.GetCapacity(), 2000u); // stays inline
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetBuffer()), text.GetLength()), "hello world");
}
