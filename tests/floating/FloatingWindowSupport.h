#pragma once

// Shared by the floating-objects window tests.

#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/frmFloatingObjects.h"
#include "layers/frmLayer.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "shell/Module1Globals.h"
#include "texture/frmCreateTexture.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

namespace FloatingTests {

// The samples that ship with the program, in the source tree.
inline QString sampleFile(const QString& kind, const QString& name)
{
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../resources/Samples/") + kind + QLatin1Char('/') + name);
}

// A picture whose every pixel has its own colour, so that where it lands
// can be told from its pixels.
inline PicturePtr patternPicture(int w, int h)
{
    PicturePtr p = Picture::create(w, h);
    for (int y = 0; y < h; ++y) {
        QRgb* line = p->scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3 + 11) & 255);
    }
    return p;
}

using TestPictures::solidPicture;
using TestPictures::writeBmp;

// The scripted dialogs installed now.
inline ScriptedUserDialogs& current()
{
    return dynamic_cast<ScriptedUserDialogs&>(UserDialogs::instance());
}

// The layer editor, as a person adding or editing a layer leaves it: the
// picture (when given) put into the layer as loading it would, anything
// else done by `more`, then "Apply".
inline std::function<void(DesignWindow&)> applyLayer(PicturePtr picture,
                                                     std::function<void(frmLayer&)> more = {})
{
    return [picture, more](DesignWindow& window) {
        auto& editor = static_cast<frmLayer&>(window);
        if (picture) {
            Module1::useThisLayer->Image = picture;
            editor.DidPictureLoad = true;
        }
        if (more)
            more(editor);
        editor.PushButton3()->click();
    };
}

// The layer editor left through "&Cancel".
inline std::function<void(DesignWindow&)> cancelLayer()
{
    return [](DesignWindow& window) { static_cast<frmLayer&>(window).PushButton2()->click(); };
}

// Adds a layer with this picture through "Add Layer"; `more` may change the
// layer in the editor before "Apply".
inline std::shared_ptr<cLayer> addLayer(frmFloatingObjects* w, PicturePtr picture,
                                        std::function<void(cLayer&)> more = {})
{
    ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
    dialogs.modalScripts.push_back(applyLayer(picture, [more](frmLayer&) {
        if (more)
            more(*Module1::useThisLayer);
    }));
    w->PushButton1()->click();
    ScriptedUserDialogs::install();
    return w->myLayers.empty() ? nullptr : w->myLayers.back();
}

inline QStringList names(const frmFloatingObjects* w)
{
    QStringList result;
    for (const auto& layer : w->myLayers)
        result << layer->Name;
    return result;
}

} // namespace FloatingTests
