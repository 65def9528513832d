/*
 * Checks SCNTransaction's implicit animation against a scene stepped by a manual clock. Each test
 * changes node or geometry properties between begin and commit. It then reads the model value,
 * which takes the new value at once, and the presentation sampled at chosen times, which moves
 * toward that value over the transaction's duration. Completion blocks are observed through
 * stepTo, which also runs the main queue, so a block counts as run only once the clock passes the
 * animation's end. Nesting, zero duration, disabled actions, unbalanced commits and changes made
 * during a running animation are each covered in turn.
 */
#include "platform/scenegraph/SCNTransaction.h"

#include "SceneTestSupport.h"

namespace vantri {
namespace {

using testing::attachedNode;
using testing::kStart;
using TransactionTest = testing::SceneTest;

TEST_F(TransactionTest, ModelChangesAtOnceWhilePresentationAnimates) {
    auto node = attachedNode(*scene);
    auto plane = SCNPlane::planeWithWidth(0.5, 0.018);
    node->setGeometry(plane);
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(0.2);
    node->setOpacity(0.0);
    node->setPosition({1, 2, 3});
    node->setScale({3, 3, 3});
    node->setEulerAngles({0, 1.0f, 0});
    plane->setWidth(0.2);
    SCNTransaction::commit();

    // The model side is read straight after commit with no clock step, so these checks show the
    // setters do not wait for the animation.
    EXPECT_EQ(node->opacity(), 0.0);
    EXPECT_EQ(node->position(), (SCNVector3{1, 2, 3}));
    EXPECT_EQ(plane->width(), 0.2f);

    // At kStart, when the transaction began, the presentation still shows the node's starting
    // values: opacity 1 and the origin.
    const SCNNodePresentation start = node->presentation(kStart);
    EXPECT_EQ(start.opacity, 1.0);
    EXPECT_EQ(start.position, SCNVector3Zero);

    // Halfway through the 0.2 s, every property sits halfway, so the default timing is linear:
    // opacity 1→0 gives 0.5, y 0→2 gives 1, scale 1→3 gives 2, and euler y 0→1 gives 0.5.
    const SCNNodePresentation mid = node->presentation(kStart + 0.1);
    EXPECT_NEAR(mid.opacity, 0.5, 1e-6);
    EXPECT_NEAR(mid.position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(mid.scale.x, 2.0f, 1e-6f);
    EXPECT_NEAR(mid.eulerAngles().y, 0.5f, 1e-5f);
    // Geometry is sampled apart from the node through snapshotAt; the width is halfway from 0.5 to
    // 0.2, that is 0.35.
    const auto midPlane = std::get<SCNPlaneShape>(plane->snapshotAt(kStart + 0.1)->shape);
    EXPECT_NEAR(midPlane.width, 0.35f, 1e-6f);

    // At exactly the duration the presentation equals the model with no float drift, so plain
    // equality is used.
    const SCNNodePresentation end = node->presentation(kStart + 0.2);
    EXPECT_EQ(end.opacity, 0.0);
    EXPECT_EQ(end.position, (SCNVector3{1, 2, 3}));
    EXPECT_EQ(std::get<SCNPlaneShape>(plane->snapshotAt(kStart + 0.2)->shape).width, 0.2f);
}

TEST_F(TransactionTest, CompletionRunsOnTheMainQueueOnlyOnceTheAnimationsEnd) {
    auto node = attachedNode(*scene);
    int completed = 0;
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(0.35);
    SCNTransaction::setAnimationTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
    SCNTransaction::setCompletionBlock([&completed] { ++completed; });
    node->setOpacity(0.99);
    SCNTransaction::commit();

    EXPECT_EQ(completed, 0); // never inside commit
    stepTo(kStart + 0.175);
    // The node starts at opacity 1, so the change is only 0.01 and a linear curve would read 0.995
    // at the halfway point; ease-out makes most of the change early, so the value lies below that.
    const double halfway = node->presentation(kStart + 0.175).opacity;
    EXPECT_GT(halfway, 0.99);
    EXPECT_LT(halfway, 0.995); // eased out: more than half the change made
    // 0.1 ms short of the 0.35 s end, the block must not have run yet, so completion is tied to
    // the animation's end.
    stepTo(kStart + 0.3499);
    EXPECT_EQ(completed, 0);
    stepTo(kStart + 0.35);
    EXPECT_EQ(completed, 1);
}

TEST_F(TransactionTest, NestedTransactionsInheritAndTheOuterWaitsForTheInner) {
    auto a = attachedNode(*scene);
    auto b = attachedNode(*scene);
    std::string order;
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(1.0);
    SCNTransaction::setCompletionBlock([&order] { order += "outer "; });
    a->setOpacity(0.0);
    SCNTransaction::begin(); // inherits 1.0 s
    SCNTransaction::setCompletionBlock([&order] { order += "inner1 "; });
    b->setPosition({1, 0, 0});
    SCNTransaction::commit();
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(2.0);
    SCNTransaction::setCompletionBlock([&order] { order += "inner2 "; });
    b->setScale({2, 2, 2});
    SCNTransaction::commit();
    SCNTransaction::commit();
    EXPECT_EQ(SCNTransaction::depth(), 0);

    // The first inner transaction inherited the outer 1.0 s, so b's move from 0 to 1 is at x = 0.5
    // after 0.5 s.
    EXPECT_NEAR(b->presentation(kStart + 0.5).position.x, 0.5f, 1e-6f);
    // At 1.0 s, inner1 has run but the outer block has not, even though the outer's own opacity
    // animation on a also ends here: an outer completion waits for its nested transactions.
    stepTo(kStart + 1.0);
    EXPECT_EQ(order, "inner1 ");
    stepTo(kStart + 1.9);
    EXPECT_EQ(order, "inner1 ");
    stepTo(kStart + 2.0);
    // inner2's 2.0 s scale animation ends last; its block runs first, and the outer one follows
    // only after all nested work is done.
    EXPECT_EQ(order, "inner1 inner2 outer ");
}

TEST_F(TransactionTest, WithoutAnimationsChangesAreImmediateAndCompletionStillAsync) {
    auto node = attachedNode(*scene);
    bool done = false;
    node->setOpacity(0.2); // outside any transaction
    EXPECT_EQ(node->presentation(kStart).opacity, 0.2);

    SCNTransaction::begin(); // duration 0 unless set
    SCNTransaction::setCompletionBlock([&done] { done = true; });
    node->setPosition({1, 1, 1});
    SCNTransaction::commit();
    // Zero duration applies the position at once, yet the completion block is queued rather than
    // run inside commit; runDue then runs it.
    EXPECT_EQ(node->presentation(kStart).position, (SCNVector3{1, 1, 1}));
    EXPECT_FALSE(done);
    MainQueue::main().runDue();
    EXPECT_TRUE(done);

    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(1.0);
    SCNTransaction::setDisableActions(true);
    node->setOpacity(1.0);
    SCNTransaction::commit();
    // disableActions overrides the 1.0 s duration: the change already shows at kStart, with no
    // animation.
    EXPECT_EQ(node->presentation(kStart).opacity, 1.0);

    SCNTransaction::commit(); // unbalanced: ignored
    EXPECT_EQ(SCNTransaction::depth(), 0);
}

TEST_F(TransactionTest, AChangeInMidAnimationStartsFromWhatIsOnScreen) {
    auto node = attachedNode(*scene);
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(1.0);
    node->setPosition({1, 0, 0});
    SCNTransaction::commit();

    // The clock now sits at kStart + 0.5, where the first animation shows x = 0.5; the second
    // transaction starts from there.
    stepTo(kStart + 0.5);
    SCNTransaction::begin();
    SCNTransaction::setAnimationDuration(1.0);
    node->setPosition({0, 0, 0});
    SCNTransaction::commit();
    // The new animation starts from the presented 0.5, not from the model's 1, and runs to 0 over
    // 1 s, so at its halfway point, kStart + 1.0, it reads 0.25.
    EXPECT_NEAR(node->presentation(kStart + 0.5).position.x, 0.5f, 1e-6f);
    EXPECT_NEAR(node->presentation(kStart + 1.0).position.x, 0.25f, 1e-6f);

    // An unanimated change while an animation runs: the animation heads for the new value.
    node->setPosition({2, 0, 0});
    // The running animation keeps its timing but heads from 0.5 toward 2, so at its midpoint x =
    // 0.5 + 1.5 × 0.5 = 1.25, and at its end, kStart + 1.5, exactly 2.
    EXPECT_NEAR(node->presentation(kStart + 1.0).position.x, 1.25f, 1e-6f);
    EXPECT_EQ(node->presentation(kStart + 1.5).position.x, 2.0f);
}

} // namespace
} // namespace vantri
