#include <gtest/gtest.h>

#include <vector>

#include "machine/Pic.h"

namespace {

using machine::PicPair;

// Acknowledges everything deliverable and returns the vectors in delivery order; each
// delivered interrupt is ended with a non-specific EOI (both controllers for slave lines).
std::vector<int> drain(PicPair& pic) {
    std::vector<int> out;
    for (int v; (v = pic.acknowledgeNext()) >= 0;) {
        out.push_back(v);
        if (v >= 0x70) pic.write(0xA0, 0x20);
        pic.write(0x20, 0x20);
    }
    return out;
}

TEST(PicPair, BiosMasksAfterReset) {
    PicPair pic;
    EXPECT_EQ(pic.read(0x21), 0xB8);
    EXPECT_EQ(pic.read(0xA1), 0xFF);
}

TEST(PicPair, DeliversInFixedPriorityWithSlaveOnLineTwo) {
    PicPair pic;
    pic.write(0x21, 0x00);
    pic.write(0xA1, 0x00);
    for (int irq : {7, 10, 3, 8, 1, 0, 15}) pic.raise(irq);
    // 0, 1, then the slave's lines in their order (cascade on 2), then 3 and 7.
    EXPECT_EQ(drain(pic), (std::vector<int>{0x08, 0x09, 0x70, 0x72, 0x77, 0x0B, 0x0F}));
}

TEST(PicPair, MaskedLinesWaitUntilUnmasked) {
    PicPair pic;
    pic.raise(8); // slave line masked after reset
    pic.raise(5); // master line masked after reset
    EXPECT_EQ(pic.acknowledgeNext(), -1);
    pic.write(0xA1, 0xFE);
    EXPECT_EQ(drain(pic), std::vector<int>{0x70});
    pic.write(0x21, 0x00);
    EXPECT_EQ(drain(pic), std::vector<int>{0x0D});
}

TEST(PicPair, ClosedCascadeBlocksEverySlaveLine) {
    PicPair pic;
    pic.write(0xA1, 0x00);
    pic.write(0x21, 0xFF & ~0x01); // only the timer open, cascade closed
    pic.raise(8);
    EXPECT_EQ(pic.acknowledgeNext(), -1);
    pic.write(0x21, 0xFA);
    EXPECT_EQ(pic.acknowledgeNext(), 0x70);
}

TEST(PicPair, InServiceBlocksSameAndLowerUntilEoi) {
    PicPair pic;
    pic.write(0x21, 0x00);
    pic.write(0xA1, 0x00);
    pic.raise(3);
    EXPECT_EQ(pic.acknowledgeNext(), 0x0B);
    pic.raise(3);
    pic.raise(5);
    EXPECT_EQ(pic.acknowledgeNext(), -1) << "line 3 in service blocks 3 and 5";
    pic.raise(0);
    EXPECT_EQ(pic.acknowledgeNext(), 0x08) << "a higher priority still gets through";
    pic.write(0x20, 0x20); // ends 0 (the highest in service)
    EXPECT_EQ(pic.acknowledgeNext(), -1);
    pic.write(0x20, 0x20); // ends 3
    EXPECT_EQ(drain(pic), (std::vector<int>{0x0B, 0x0D}));
}

TEST(PicPair, SlaveInterruptNeedsEoiOnBothControllers) {
    PicPair pic;
    pic.write(0x21, 0x00);
    pic.write(0xA1, 0x00);
    pic.raise(8);
    ASSERT_EQ(pic.acknowledgeNext(), 0x70);
    pic.raise(12);
    pic.write(0x20, 0x20); // master only: slave still has 8 in service
    EXPECT_EQ(pic.acknowledgeNext(), -1);
    pic.write(0xA0, 0x20);
    EXPECT_EQ(pic.acknowledgeNext(), 0x74);
}

TEST(PicPair, SpecificEoiAndIsrReadback) {
    PicPair pic;
    pic.write(0x21, 0x00);
    pic.raise(4);
    pic.raise(6);
    ASSERT_EQ(pic.acknowledgeNext(), 0x0C);
    pic.write(0x20, 0x0B); // OCW3: read ISR
    EXPECT_EQ(pic.read(0x20), 0x10);
    pic.write(0x20, 0x0A); // OCW3: read IRR
    EXPECT_EQ(pic.read(0x20), 0x40);
    pic.write(0x20, 0x60 | 4); // specific EOI for line 4
    pic.write(0x20, 0x0B);
    EXPECT_EQ(pic.read(0x20), 0x00);
    EXPECT_EQ(pic.acknowledgeNext(), 0x0E);
}

TEST(PicPair, InitialisationSequenceSetsVectorBaseAndClearsState) {
    PicPair pic;
    pic.raise(0);
    pic.write(0x20, 0x11); // ICW1: edge, cascade, ICW4 follows
    pic.write(0x21, 0x50); // ICW2: vectors 50h..57h
    pic.write(0x21, 0x04); // ICW3
    pic.write(0x21, 0x01); // ICW4
    EXPECT_EQ(pic.read(0x21), 0x00) << "mask cleared by ICW1";
    EXPECT_EQ(pic.acknowledgeNext(), -1) << "pending requests dropped by ICW1";
    pic.write(0x21, 0xFE);
    EXPECT_EQ(pic.read(0x21), 0xFE) << "data port is the mask again";
    pic.raise(0);
    EXPECT_EQ(pic.acknowledgeNext(), 0x50);
}

TEST(PicPair, LoweredRequestIsNotDelivered) {
    PicPair pic;
    pic.raise(1);
    pic.lower(1);
    EXPECT_EQ(pic.acknowledgeNext(), -1);
}

} // namespace
