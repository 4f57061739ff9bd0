#pragma once

// Packaging-deposit rule of a place of sale.
struct RegraSdr {
    bool cobra = false;     // the deposit is charged
    bool takeaway = false;  // take-away VAT applies
};
