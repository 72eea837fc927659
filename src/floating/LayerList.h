#pragma once

#include "shell/cLayer.h"

#include <QStringList>
#include <memory>
#include <vector>

// The layers of a floating-objects composition and what the Layers page and
// the view do with them, without a window: the layers in drawing order
// (index 0 drawn first, at the bottom), the selected one, the reordering that
// the arrows and "Delete Layer" make, and the picking and dragging of layers
// on the view.
//
// The layer popup shows one row per layer, row i naming layer i, with the
// selected layer's row chosen: rows() and selected() are what it mirrors
// after every change made here.
class LayerList
{
public:
    using Layers = std::vector<std::shared_ptr<cLayer>>;

    Layers& layers() { return m_layers; }
    const Layers& layers() const { return m_layers; }
    int count() const { return static_cast<int>(m_layers.size()); }
    bool empty() const { return m_layers.empty(); }

    // The rows of the layer popup: each layer's name, in drawing order.
    QStringList rows() const;

    // The selected layer's index; -1 when none is selected, also when the
    // selection names no layer any more.
    int selected() const;
    std::shared_ptr<cLayer> selectedLayer() const;
    // An index outside the list selects nothing.
    void select(int index);

    // The name "Add Layer" gives a new layer: "Layer " and the number of
    // layers listed now, so names can repeat after a deletion.
    QString newLayerName() const;
    // Puts the layer on top of all others and selects it.
    void append(std::shared_ptr<cLayer> layer);
    // Removes the selected layer and selects the bottom one of those left,
    // whichever was removed. False, changing nothing, without a selection.
    bool removeSelected();
    // The selected layer changes places with the layer after it (it is then
    // drawn over that one) or the one before it, and stays selected. False,
    // changing nothing, at the end of the list or without a selection.
    bool moveSelectedDown();
    bool moveSelectedUp();

    // Picks the layers that a press on row y of the view drags: with `all`
    // (Shift held), every layer, wherever the press is; otherwise the
    // selected layer when its hit band holds y, else the first layer in
    // drawing order whose band does. True when the press picked a layer or
    // `all` was asked for (the press is taken then, even with no layers).
    // Every layer not picked is let go.
    bool pick(int y, bool all);
    // The mouse, with its button held, is on row y: every picked layer moves
    // down by the rows the mouse moved since that layer's last step. True
    // when a layer moved.
    bool dragTo(int y);

    // A layer is hit on the rows from its Y down to Y + the height of its
    // picture, both included. Throws FrameworkException (missing object)
    // for a layer without a picture.
    static bool hitBandContains(const cLayer& layer, int y);

private:
    // Swaps the layers at `from` and `to` and selects `to`.
    void swapAndSelect(int from, int to);

    Layers m_layers;
    int m_selected = -1;
};
