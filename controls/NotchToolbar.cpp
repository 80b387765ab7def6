/*
 * Lays out notches and loose buttons along a bar in a start, middle and end stack, and paints the
 * bar with pockets cut into its outline. Each item carries two flags: whether it is wanted, and
 * whether the last layout had room for it. A change of either kind goes through resized(), which
 * plans the stacks, shows or hides the components and then places them. Painting reads the result
 * back from the visible notches, builds a list of corner vertices around the bar and rounds them
 * into a path. Count badges are drawn afterwards, on top of the buttons.
 */
#include "controls/NotchToolbar.h"
#include "controls/ToolbarTokens.h"

namespace
{
    constexpr float mergeDistance = 0.001f;
    constexpr float kappa = 0.5522848f;
    // Bounds the passes that shrink corner radii in outlinePath, so rounding errors cannot keep
    // them going.
    constexpr int maxClampWalks = 8;
}

NotchToolbar::NotchToolbar (Orientation o, bool inboardPositive)
    : orientation (o),
      inboardOnPositiveSide (inboardPositive)
{
    // The bar itself lets clicks through, while its child components still receive them.
    setInterceptsMouseClicks (false, true);
}

// The notches array owns the component and the item keeps a plain pointer to it. An item has
// either a notch or a button set, never both, and the other functions tell the two kinds apart by
// that. Nothing is positioned here; that waits for the next resized().
Notch& NotchToolbar::addNotch (Notch::OpensToward toward, Stack stack, bool solidPocket)
{
    auto notch = std::make_unique<Notch> (toward, solidPocket);
    applyNotchLayout (*notch);
    auto* added = notches.add (std::move (notch));
    addAndMakeVisible (added);
    items.push_back ({ added, nullptr, stack, true, true });
    return *added;
}

LedToolButton* NotchToolbar::addLooseButton (Stack stack, const juce::String& name)
{
    auto* button = looseButtons.add (std::make_unique<LedToolButton> (name));
    addAndMakeVisible (button);
    items.push_back ({ nullptr, button, stack, true, true });
    return button;
}

void NotchToolbar::applyNotchLayout (Notch& notch)
{
    notch.setLayout (orientation == Orientation::vertical, inboardOnPositiveSide);
    repaint();
}

void NotchToolbar::setNotchVisible (Notch& notch, bool shouldShow)
{
    // Only the wish is recorded here. The component's own visibility is set by resized(), because
    // a wanted notch may still find no room.
    for (auto& item : items)
    {
        if (item.notch == &notch && item.visible != shouldShow)
        {
            item.visible = shouldShow;
            resized();
            repaint();
        }
    }
}

void NotchToolbar::setButtonVisible (LedToolButton& button, bool shouldShow)
{
    for (auto& item : items)
    {
        if (item.button == &button)
        {
            if (item.visible != shouldShow)
            {
                item.visible = shouldShow;
                resized();
                repaint();
            }

            return;
        }
    }

    // A button inside a notch: its own visibility is its shown state; the notch closes the gap.
    if (button.isVisible() == shouldShow)
        return;

    // This must come before resized(), which asks each notch for its length. The notch is then
    // laid out directly as well, since JUCE calls a component's resized() only when its size
    // changes, and its bounds may stay the same.
    button.setVisible (shouldShow);
    resized();

    for (auto* notch : notches)
        if (notch->getButtons().contains (&button))
            notch->resized();

    repaint();
}

void NotchToolbar::setInboardOnPositiveSide (bool positive)
{
    inboardOnPositiveSide = positive;

    // The notches learn their new side before the bar is laid out, so their bounds and pockets are
    // worked out from the new setting.
    for (auto* notch : notches)
        applyNotchLayout (*notch);

    resized();
}

int NotchToolbar::itemAxialLength (const Item& item) const
{
    return item.notch != nullptr ? item.notch->minimumAxialLength() : looseButtonLength;
}

juce::Component* NotchToolbar::componentOf (const Item& item) const
{
    return item.notch != nullptr ? static_cast<juce::Component*> (item.notch) : item.button;
}

// Reports the outcome of the last plan, which is false for a hidden item too. A button inside a
// notch is not an item of its own, so it also gives false.
bool NotchToolbar::isLaidOut (const juce::Component& component) const
{
    for (const auto& item : items)
        if (componentOf (item) == &component)
            return item.laidOut;

    return false;
}

// Counts wanted items even if they are currently dropped. Gaps fall between items of a stack and
// between non-empty stacks, so two items at the start and one at the end need two gaps besides the
// margins. At exactly this length planStacks() can still keep everything.
int NotchToolbar::minimumAxialLength() const
{
    int total = 2 * endMargin, nonEmptyStacks = 0;

    for (const auto stack : { Stack::start, Stack::middle, Stack::end })
    {
        int length = 0, count = 0;

        for (const auto& item : items)
        {
            if (item.stack == stack && item.visible)
            {
                length += (count > 0 ? gap : 0) + itemAxialLength (item);
                ++count;
            }
        }

        if (count > 0)
        {
            total += length;
            ++nonEmptyStacks;
        }
    }

    // With no wanted items the count of stacks minus one would be negative, so it is held at 0 and
    // the two margins remain.
    return total + gap * juce::jmax (0, nonEmptyStacks - 1);
}

//==============================================================================
void NotchToolbar::resized()
{
    const auto vertical = orientation == Orientation::vertical;
    const auto plan = planStacks (vertical ? getHeight() : getWidth());
    // Visibility is settled before the bounds. A change needs a repaint even at an unchanged size,
    // because the bar's outline has a pocket only for visible notches.
    const auto anyChanged = showLaidOutItems();
    const auto cross = vertical ? getWidth() : getHeight();

    placeStack (plan.stacks[(int) Stack::start], plan.startAt, cross);
    placeStack (plan.stacks[(int) Stack::middle], plan.middleAt, cross);
    placeStack (plan.stacks[(int) Stack::end], plan.endAt, cross);

    if (anyChanged)
        repaint();
}

int NotchToolbar::stackLength (const std::vector<Item*>& stack) const
{
    int total = 0;

    for (size_t i = 0; i < stack.size(); ++i)
        total += (i > 0 ? gap : 0) + itemAxialLength (*stack[i]);

    return total;
}

// Space is given out in order of priority: start, then end, then middle. The plan holds pointers
// into items, so it must not outlive a change to that vector.
NotchToolbar::StackPlan NotchToolbar::planStacks (int length)
{
    StackPlan plan;
    auto& stacks = plan.stacks;

    for (auto& item : items)
    {
        // Starting again from the wish lets items that were dropped on a short bar return when it
        // grows.
        item.laidOut = item.visible;

        if (item.visible)
            stacks[(size_t) item.stack].push_back (&item);
    }

    const auto drop = [] (std::vector<Item*>& stack)
    {
        for (auto* item : stack)
            item->laidOut = false;

        stack.clear();
    };

    // The start stack gives up items from its far end until it fits.
    auto& startStack = stacks[(int) Stack::start];

    while (! startStack.empty() && stackLength (startStack) + 2 * endMargin > length)
    {
        startStack.back()->laidOut = false;
        startStack.pop_back();
    }

    // The first position free for the next stack, with the gap already included when the start
    // stack has items.
    const auto startEnd = startStack.empty() ? endMargin : endMargin + stackLength (startStack) + gap;
    plan.startAt = endMargin;

    // The end stack shows whole or not at all.
    auto& endStack = stacks[(int) Stack::end];
    plan.endAt = length;

    if (! endStack.empty())
    {
        plan.endAt = length - endMargin - stackLength (endStack);

        // Dropping also empties the vector, so the middle stack below sees no end stack and may
        // use the room up to the margin.
        if (plan.endAt < startEnd)
            drop (endStack);
    }

    // The middle stack is centred, pushed clear of the others, or dropped whole.
    auto& middleStack = stacks[(int) Stack::middle];

    if (! middleStack.empty())
    {
        const auto m = stackLength (middleStack);
        const auto limit = endStack.empty() ? length - endMargin : plan.endAt - gap;
        const auto lower = startStack.empty() ? 0 : startEnd;
        // Centred on the whole bar, not on the free space. Take a length of 400, a middle of 100,
        // a lower bound of 180 and a limit of 290: the centre position 150 is pushed to 180 and
        // ends at 280, so it stays. With a limit of 260 it would move back to 160, below the lower
        // bound, and be dropped.
        auto candidate = juce::jmax ((length - m) / 2, lower, 0);

        if (candidate + m > limit)
            candidate = limit - m;

        if (candidate < lower || candidate + m > limit)
            drop (middleStack);
        else
            plan.middleAt = candidate;
    }

    return plan;
}

// Touches just the components whose state differs, and tells resized() whether the outline may
// have changed.
bool NotchToolbar::showLaidOutItems()
{
    auto anyChanged = false;

    for (auto& item : items)
    {
        auto* component = componentOf (item);
        const auto show = item.visible && item.laidOut;

        if (component->isVisible() != show)
        {
            component->setVisible (show);
            anyChanged = true;
        }
    }

    return anyChanged;
}

// A notch takes the full thickness of the bar, so that its pocket can reach the bar's edge. A
// loose button stays square and is centred across the bar.
void NotchToolbar::placeStack (const std::vector<Item*>& stack, int position, int cross)
{
    const auto vertical = orientation == Orientation::vertical;

    for (auto* item : stack)
    {
        const auto itemLength = itemAxialLength (*item);

        if (item->notch != nullptr)
        {
            item->notch->setBounds (vertical ? juce::Rectangle<int> (0, position, cross, itemLength)
                                             : juce::Rectangle<int> (position, 0, itemLength, cross));
        }
        else
        {
            const auto across = (cross - looseButtonLength) / 2;
            item->button->setBounds (vertical ? juce::Rectangle<int> (across, position, looseButtonLength, looseButtonLength)
                                              : juce::Rectangle<int> (position, across, looseButtonLength, looseButtonLength));
        }

        position += itemLength + gap;
    }
}

//==============================================================================
std::vector<NotchToolbar::Cutout> NotchToolbar::currentCutouts() const
{
    // Pocket rectangles are relative to their notch and are shifted here into the bar's
    // coordinates. Hidden or dropped notches leave no pocket.
    std::vector<Cutout> cutouts;

    for (const auto* notch : notches)
        if (notch->isVisible())
            cutouts.push_back ({ notch->getPocketSide(), notch->pocketRect() + notch->getPosition().toFloat(), notch->isSolidPocket() });

    return cutouts;
}

void NotchToolbar::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto cutouts = currentCutouts();

    // Base: black, with only the open pockets cut away.
    g.setColour (ToolbarTokens::notchBgColour);
    g.fillPath (outlinePath (buildOutline (bounds, cutouts, false), barRadii));

    g.setColour (ToolbarTokens::notchShade);

    // The shade goes over open and solid pockets alike, after the base so that it is not covered
    // by it.
    for (const auto& cutout : cutouts)
        g.fillRect (cutout.rect);

    // Tint: every pocket cut away, so a solid pocket stays plain black.
    g.setColour (ToolbarTokens::surfaceColour.withMultipliedAlpha (0.1f));
    g.fillPath (outlinePath (buildOutline (bounds, cutouts, true), barRadii));
}

void NotchToolbar::paintOverChildren (juce::Graphics& g)
{
    for (const auto* notch : notches)
    {
        // A button's isVisible() tells only its own flag, so the notch has to be checked
        // separately or badges of a hidden notch would appear.
        if (! notch->isVisible())
            continue;

        for (const auto* button : notch->getButtons())
            if (button->isVisible() && button->getTextBadge().isNotEmpty())
                paintCountBadge (g, button->getTextBadge(), (button->getBounds() + notch->getPosition()).toFloat());
    }

    for (const auto* button : looseButtons)
        if (button->isVisible() && button->getTextBadge().isNotEmpty())
            paintCountBadge (g, button->getTextBadge(), button->getBounds().toFloat());
}

juce::Rectangle<float> NotchToolbar::countBadgeBounds (const juce::String& text, juce::Rectangle<float> r)
{
    // The badge is 10 wide for one character and 6 more for each further one, up to 80 percent of
    // the button. On a 24 pixel button "12" gives 16, while "123" would need 22 and is held at
    // 19.2. It is flush with the right edge and centred a quarter of the way down.
    const auto width = juce::jmin (10.0f + 6.0f * (float) (juce::jmax (text.length(), 1) - 1), 0.8f * r.getWidth());
    return { r.getRight() - width, r.getY() + r.getHeight() / 4.0f - 5.0f, width, 10.0f };
}

void NotchToolbar::paintCountBadge (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r) const
{
    if (text.isEmpty())
        return;

    const auto badge = countBadgeBounds (text, r);
    g.setColour (ToolbarTokens::badgeBackground);
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (ToolbarTokens::badgeText);
    g.setFont (juce::Font (juce::FontOptions (7.8f, juce::Font::bold)));
    g.drawText (text, badge, juce::Justification::centred, false);
}

//==============================================================================
void NotchToolbar::pushVertex (std::vector<Vertex>& vertices, juce::Point<float> point, VertexKind kind)
{
    // Only the previous vertex is compared, and the earlier one keeps its kind. A pocket that
    // begins right at a corner therefore leaves an outer corner there.
    if (! vertices.empty() && vertices.back().point.getDistanceFrom (point) < mergeDistance)
        return;

    vertices.push_back ({ point, kind });
}

void NotchToolbar::addEdge (std::vector<Vertex>& vertices, const Edge& edge, const std::vector<Cutout>& all, bool cutSolidPockets)
{
    std::vector<Cutout> cutouts;

    // Empty pockets are skipped, and solid ones too unless the caller wants them cut.
    for (const auto& c : all)
        if (c.pocketSide == edge.pocketSide && c.rect.getWidth() > 0 && c.rect.getHeight() > 0 && (cutSolidPockets || ! c.solidPocket))
            cutouts.push_back (c);

    const auto delta = edge.to - edge.from;
    const auto alongX = std::abs (delta.x) > std::abs (delta.y);
    const auto forward = (alongX ? delta.x : delta.y) > 0;
    const auto start = [alongX] (const Cutout& c) { return alongX ? c.rect.getX() : c.rect.getY(); };

    // Pockets must come in the direction of travel, otherwise the outline would run back over
    // itself.
    std::stable_sort (cutouts.begin(), cutouts.end(), [&] (const Cutout& a, const Cutout& b)
    {
        return forward ? start (a) < start (b) : start (a) > start (b);
    });

    const auto at = [&] (float t) { return alongX ? juce::Point<float> (t, edge.from.y) : juce::Point<float> (edge.from.x, t); };

    pushVertex (vertices, edge.from, VertexKind::outerCorner);

    for (const auto& c : cutouts)
    {
        const auto a = start (c);
        const auto s = alongX ? c.rect.getWidth() : c.rect.getHeight();
        const auto d = alongX ? c.rect.getHeight() : c.rect.getWidth();
        // Low and high refer to the coordinate, not to the direction of travel. On the top edge a
        // pocket from x 40 to 100 is entered at 40 as mouthLow. On the bottom edge, walked from
        // right to left, it is entered at 100 as mouthHigh. The depth is measured from the edge
        // itself; the rectangle's offset from the edge is not read.
        const auto entry = forward ? a : a + s;
        const auto exit = forward ? a + s : a;
        const auto inward = edge.inwardNormal * d;

        pushVertex (vertices, at (entry),          forward ? VertexKind::mouthLow  : VertexKind::mouthHigh);
        pushVertex (vertices, at (entry) + inward, forward ? VertexKind::innerLow  : VertexKind::innerHigh);
        pushVertex (vertices, at (exit) + inward,  forward ? VertexKind::innerHigh : VertexKind::innerLow);
        pushVertex (vertices, at (exit),           forward ? VertexKind::mouthHigh : VertexKind::mouthLow);
    }

    pushVertex (vertices, edge.to, VertexKind::outerCorner);
}

std::vector<NotchToolbar::Vertex> NotchToolbar::buildOutline (juce::Rectangle<float> b, const std::vector<Cutout>& cutouts, bool cutSolidPockets)
{
    const auto x = b.getX(), y = b.getY(), r = b.getRight(), btm = b.getBottom();
    // The edges run clockwise on screen, each starting where the last one ended. The final number
    // is the pocket side they serve: 1 top, 2 right, 3 bottom, 0 left.
    const Edge edges[] {
        { { x, y },   { r, y },   { 0, 1 },  1 },
        { { r, y },   { r, btm }, { -1, 0 }, 2 },
        { { r, btm }, { x, btm }, { 0, -1 }, 3 },
        { { x, btm }, { x, y },   { 1, 0 },  0 },
    };

    std::vector<Vertex> vertices;

    for (const auto& edge : edges)
        addEdge (vertices, edge, cutouts, cutSolidPockets);

    // Corners shared by neighbouring edges are merged by pushVertex(), but the last point meets
    // the first one only here. Left in, it would form a segment of no length and flatten the
    // radius of that corner.
    if (vertices.size() > 1 && vertices.back().point.getDistanceFrom (vertices.front().point) < mergeDistance)
        vertices.pop_back();

    return vertices;
}

juce::Path NotchToolbar::outlinePath (const std::vector<Vertex>& vertices, const CornerRadii& radii)
{
    juce::Path path;
    const auto n = vertices.size();

    if (n < 3)
        return path;

    std::vector<float> r (n);

    for (size_t i = 0; i < n; ++i)
        r[i] = juce::jmax (0.0f, radii.radius[(int) vertices[i].kind]);

    // Where the arcs at a segment's two ends would overlap, shrink both.
    for (int walk = 0; walk < maxClampWalks; ++walk)
    {
        auto changed = false;

        for (size_t i = 0; i < n; ++i)
        {
            const auto j = (i + 1) % n;
            const auto length = vertices[i].point.getDistanceFrom (vertices[j].point);
            const auto sum = r[i] + r[j];

            if (sum > length)
            {
                const auto scale = sum > 0.0f ? length / sum : 0.0f;
                // Both radii shrink in proportion: 16 and 16 on a segment of 24 become 12 and 12.
                // Radii never grow here, so a shrink cannot spoil a segment that already fits.
                r[i] *= scale;
                r[j] *= scale;
                changed = true;
            }
        }

        if (! changed)
            break;
    }

    struct Corner { juce::Point<float> a, b, c1, c2; float r; };
    std::vector<Corner> corners (n);

    for (size_t i = 0; i < n; ++i)
    {
        const auto p = vertices[i].point;
        const auto previous = vertices[(i + n - 1) % n].point;
        const auto next = vertices[(i + 1) % n].point;

        if (r[i] <= 0.0f || previous.getDistanceFrom (p) <= 0.0f || next.getDistanceFrom (p) <= 0.0f)
        {
            // A sharp corner has its points on the vertex and a radius of 0, so the drawing below
            // makes a line to it and skips the curve.
            corners[i] = { p, p, p, p, 0.0f };
            continue;
        }

        const auto u = (p - previous) / previous.getDistanceFrom (p);
        const auto v = (next - p) / next.getDistanceFrom (p);
        const auto a = p - u * r[i];
        const auto b = p + v * r[i];
        // The arc starts and ends r away from the vertex, with control points along the two edges,
        // which comes close to a quarter circle at a right angle. For a vertex at (100, 0),
        // reached from the left and left downwards with r 10, it runs from (90, 0) to (100, 10)
        // with controls near (95.5, 0) and (100, 4.5).
        corners[i] = { a, b, a + u * (kappa * r[i]), b - v * (kappa * r[i]), r[i] };
    }

    path.startNewSubPath (corners[0].a);

    if (corners[0].r > 0.0f)
        path.cubicTo (corners[0].c1, corners[0].c2, corners[0].b);

    for (size_t i = 1; i < n; ++i)
    {
        path.lineTo (corners[i].a);

        if (corners[i].r > 0.0f)
            path.cubicTo (corners[i].c1, corners[i].c2, corners[i].b);
    }

    // Closing draws the last straight segment, from the end of the last corner to the start of the
    // first one's arc.
    path.closeSubPath();
    return path;
}
