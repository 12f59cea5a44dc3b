#pragma once
namespace kz {

class Boards;
class FareOperation;
class Form1;
class OptionValues;
struct FareData;

// 「運賃表...」 in both boards' right-click menu: the chart of the route on the board in its window,
// the board's current stop marked as it steps.
// The chart holds every ticket when the route's whole fare table lies beside its .hy3.
void attachFareChart(Boards &boards, FareOperation &operation, const FareData &fares, const Form1 &panel,
                     const OptionValues &options);

} // namespace kz
