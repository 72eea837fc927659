/*
 * Keeps the layers in drawing order with a selection index that may go stale, and turns that index
 * into -1 in selected() whenever it falls outside the list, so the mutators only set m_selected
 * and every reader goes through selected(). pick and dragTo share state kept on the layers
 * themselves. pick sets dragStartY and dragIsSelected, and each dragTo step moves the flagged
 * layers and moves their start row along. hitBandContains is the only check here that needs a
 * layer's picture.
 */
#include "floating/LayerList.h"

#include "platform/FrameworkException.h"

#include <utility>

QStringList LayerList::rows() const
{
    QStringList result;
    result.reserve(count());
    for (const auto& layer : m_layers)
        result << (layer ? layer->Name : QString());
    return result;
}

int LayerList::selected() const
{
    return m_selected >= 0 && m_selected < count() ? m_selected : -1;
}

std::shared_ptr<cLayer> LayerList::selectedLayer() const
{
    const int n = selected();
    return n >= 0 ? m_layers[size_t(n)] : nullptr;
}

void LayerList::select(int index)
{
    m_selected = index >= 0 && index < count() ? index : -1;
}

QString LayerList::newLayerName() const
{
    return QStringLiteral("Layer ") + QString::number(m_layers.size());
}

void LayerList::append(std::shared_ptr<cLayer> layer)
{
    m_layers.push_back(std::move(layer));
    m_selected = count() - 1;
}

bool LayerList::removeSelected()
{
    const int n = selected();
    if (n < 0)
        return false;
    m_layers.erase(m_layers.begin() + n);
    // An emptied list selects nothing.
    m_selected = empty() ? -1 : 0;
    return true;
}

bool LayerList::moveSelectedDown()
{
    const int n = selected();
    if (n < 0 || n >= count() - 1)
        return false;
    swapAndSelect(n, n + 1);
    return true;
}

bool LayerList::moveSelectedUp()
{
    const int n = selected();
    if (n <= 0)
        return false;
    swapAndSelect(n, n - 1);
    return true;
}

void LayerList::swapAndSelect(int from, int to)
{
    std::swap(m_layers[size_t(from)], m_layers[size_t(to)]);
    m_selected = to;
}

bool LayerList::pick(int y, bool all)
{
    for (const auto& layer : m_layers)
        layer->dragIsSelected = false;
    auto take = [y](cLayer& layer) {
        layer.dragStartY = y;
        layer.dragIsSelected = true;
    };
    if (all) {
        for (const auto& layer : m_layers)
            take(*layer);
        return true;
    }
    // The selected layer is tried before the others, so where bands overlap it wins. A layer
    // without a picture throws here, after every flag was already cleared.
    if (const std::shared_ptr<cLayer> chosen = selectedLayer(); chosen && hitBandContains(*chosen, y)) {
        take(*chosen);
        return true;
    }
    for (const auto& layer : m_layers) {
        if (hitBandContains(*layer, y)) {
            take(*layer);
            return true;
        }
    }
    return false;
}

bool LayerList::dragTo(int y)
{
    bool moved = false;
    for (const auto& layer : m_layers) {
        if (layer->dragIsSelected && layer->dragStartY != y) {
            // Moves by the rows gained since the last step. Started at 100 with the mouse now at
            // 112, Y grows by 12 and dragStartY becomes 112, so a next step at 115 adds only 3.
            layer->Y = layer->Y + (y - layer->dragStartY);
            layer->dragStartY = y;
            moved = true;
        }
    }
    return moved;
}

bool LayerList::hitBandContains(const cLayer& layer, int y)
{
    if (!layer.Image)
        throw FrameworkException::nilObject(QStringLiteral("layer picture"));
    // A picture 50 rows high at Y 10 is hit on rows 10 to 60, which is 51 rows.
    return y >= layer.Y && y <= layer.Y + layer.Image->height();
}
