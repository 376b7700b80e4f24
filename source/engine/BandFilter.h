#pragma once

/** A band's peaking filter: coefficients as designed (not normalised) and the direct-form-I
    history of each channel.
*/
struct BandFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Previous two inputs and outputs of one channel. */
    struct History
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    History left, right;
};
