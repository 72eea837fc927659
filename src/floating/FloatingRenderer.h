#pragma once

#include "platform/Picture.h"
#include "shell/cLayer.h"

#include <QSize>
#include <memory>
#include <vector>

// Composes a floating-objects stereogram into a picture, from scratch on
// every call: the background, then the layers in list order (each layer's
// picture squeezed to its depth period and repeated across the picture),
// then the overlay stretched over the whole picture, then the focusing dots.
//
// It knows nothing of windows: the caller gathers the state into a Scene.
// Pictures are drawn through their masks and alpha, clipped to the target;
// scaled drawing is AreaScaler's.
class FloatingRenderer
{
public:
    enum Mode { TileSquare = 1, TileHeight = 2, FullPicture = 3, SolidColor = 4, GradientColor = 5 };

    struct Scene
    {
        int mode = GradientColor;
        // The prepared background of the texture modes (1 to 3).
        PicturePtr backgroundTexture;
        QRgb solidColor = 0xffffffffu;
        QRgb gradientTop = 0xffffffffu;
        QRgb gradientBottom = 0xff000000u;
        std::vector<std::shared_ptr<cLayer>> layers;
        // The layer drawn over the highlight band (the selected layer while
        // the H key is held); -1 for none.
        int highlightedLayer = -1;
        PicturePtr overlay;
        // The focusing dot, white already transparent; null leaves the dots out.
        PicturePtr dot;
    };

    // Throws FrameworkException (missing object) when a texture mode has no
    // texture or a layer has no picture, and (out of bounds) for a layer
    // whose depth gives no depth period; what was drawn so far stays.
    void render(Picture& target, const Scene& scene);

    // --- the previews of the side panel ---
    // Each is a new picture of the preview canvas's size, to be drawn over
    // the canvas's own background, which shows where the preview is left
    // transparent; each ends with a one-pixel black frame around the whole.
    //
    // The background of the scene's mode: the solid colour or the gradient
    // over the whole preview; in a texture mode the texture, squeezed into
    // the preview when either side is larger than it, else centred at its
    // own size, and nothing without a texture.
    static PicturePtr backgroundPreview(const Scene& scene, QSize size);
    // A picture stretched over the whole preview, drawn through its mask and
    // alpha; white without one. The layer thumbnail and the overlay preview.
    static PicturePtr picturePreview(const Picture* picture, QSize size);

    // One channel of gradient row n of h rows, from a (top) to b (bottom).
    static int gradientChannel(int a, int b, int n, int h);
    // The colour of gradient row n of h rows.
    static QRgb gradientColor(QRgb top, QRgb bottom, int n, int h);
    // The left edges of the two focusing dots in a picture `width` wide
    // (both at row 5).
    static int firstDotLeft(int width);
    static int secondDotLeft(int width);
    static constexpr int DotTop = 5;
    static constexpr int TileSize = 80;
    // The highlight band: yellow, showing through a grey mask of this level.
    static constexpr QRgb HighlightColor = 0xffffff00u;
    static constexpr int HighlightMaskGrey = 0xbb;

private:
    static void drawBackground(Picture& target, const Scene& scene);
    void drawLayer(Picture& target, const cLayer& layer, bool highlighted);
    void drawOverlay(Picture& target, const PicturePtr& overlay);

    // The overlay stretched to the picture's size is kept between renders:
    // the overlay is replaced, never changed in place, so the same picture
    // at the same size stretches to the same result.
    std::weak_ptr<Picture> m_overlaySource;
    QSize m_overlaySize;
    PicturePtr m_stretchedOverlay;
};
