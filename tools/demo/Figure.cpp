#include "tools/demo/Figure.h"

#include <array>

namespace cg::demo {

namespace {

struct Palette {
    Rgb background;
    Rgb skin;
    Rgb hair;
    Rgb clothes;
};

constexpr std::array<Palette, 12> kPalettes{{
    {{70, 110, 180}, {240, 200, 170}, {90, 50, 20}, {200, 40, 40}},
    {{60, 160, 90}, {200, 150, 110}, {20, 20, 20}, {240, 200, 40}},
    {{190, 90, 160}, {250, 215, 190}, {230, 190, 60}, {40, 60, 150}},
    {{230, 150, 50}, {150, 100, 70}, {60, 30, 10}, {30, 140, 140}},
    {{40, 40, 90}, {235, 190, 160}, {180, 60, 20}, {120, 200, 90}},
    {{150, 200, 230}, {210, 160, 120}, {120, 120, 130}, {110, 40, 120}},
    {{120, 30, 40}, {245, 210, 180}, {40, 30, 20}, {220, 220, 230}},
    {{210, 210, 120}, {170, 120, 90}, {200, 200, 200}, {60, 90, 40}},
    {{30, 100, 100}, {230, 185, 150}, {140, 70, 30}, {250, 130, 60}},
    {{100, 80, 170}, {190, 140, 100}, {250, 240, 200}, {170, 30, 60}},
    {{200, 120, 120}, {240, 205, 175}, {50, 50, 60}, {50, 120, 200}},
    {{90, 140, 60}, {160, 110, 80}, {100, 40, 40}, {230, 230, 90}},
}};

constexpr Rgb kDark{25, 20, 20};

}  // namespace

Bitmap DrawFigure(int playerNumber, int width, int height, Mood mood) {
    const int index = ((playerNumber % 12) + 12) % 12;
    const Palette& palette = kPalettes[static_cast<std::size_t>(index)];
    Bitmap picture(width, height, palette.background);

    const int centreX = width / 2;
    const int headY = height * 2 / 5;
    const int headRx = width / 5;
    const int headRy = height / 4;

    picture.FillEllipse(centreX, height + height / 8, width * 2 / 5, height * 2 / 5,
                        palette.clothes);
    picture.FillRect(centreX - headRx / 3, headY + headRy - 2, headRx * 2 / 3, height / 6,
                     palette.skin);
    // Odd players wear their hair long, even ones short.
    if (playerNumber % 2 != 0) {
        picture.FillRect(centreX - headRx - 3, headY - headRy / 3, headRx * 2 + 6, headRy * 3 / 2,
                         palette.hair);
    }
    picture.FillEllipse(centreX, headY - headRy / 5, headRx + 3, headRy + 1, palette.hair);
    picture.FillEllipse(centreX, headY + headRy / 8, headRx, headRy * 7 / 8, palette.skin);

    const int eyeY = headY;
    const int eyeDx = headRx * 2 / 5;
    const int eyeR = width / 40 + 1;
    picture.FillEllipse(centreX - eyeDx, eyeY, eyeR, eyeR, kDark);
    picture.FillEllipse(centreX + eyeDx, eyeY, eyeR, eyeR, kDark);

    const int mouthY = headY + headRy / 2;
    const int mouthRx = headRx / 2;
    const int mouthRy = headRy / 5 + 1;
    switch (mood) {
        case Mood::Calm:
            picture.FillRect(centreX - mouthRx, mouthY, mouthRx * 2, 2, kDark);
            break;
        case Mood::Happy:
            picture.FillEllipse(centreX, mouthY, mouthRx, mouthRy, kDark);
            picture.FillEllipse(centreX, mouthY - 2, mouthRx, mouthRy, palette.skin);
            break;
        case Mood::Sad:
            picture.FillEllipse(centreX, mouthY + mouthRy, mouthRx, mouthRy, kDark);
            picture.FillEllipse(centreX, mouthY + mouthRy + 2, mouthRx, mouthRy, palette.skin);
            break;
    }
    return picture;
}

}  // namespace cg::demo
