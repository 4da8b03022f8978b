#pragma once

// The dashboard's layout sizes, shared by the home screen and the cards it lays out.
namespace HomeLayout {
// Design units.
inline constexpr double statusCardWidth = 450;
inline constexpr double cardHeight = 576;
inline constexpr double runningSpacer = 170;
// Logical pixels.
inline constexpr int cardGapPx = 20;
inline constexpr int historyGapPx = 15;
inline constexpr int bannerTopPx = 30;
} // namespace HomeLayout
