// The one-pole low-pass that smooths what a band adds while its dark switch is on.

#pragma once

/** The one-pole low-pass that smooths a band's added signal while its dark switch is on.

    Its state is kept in double precision: at a low centre frequency the coefficient is near
    1e-3, and a single-precision state would gather a thousand roundings' worth of error.
*/
struct DarkFilter
{
    /** The coefficient and its complement before the band's first update: a coefficient of 1
        passes the (limited) input straight through, with nothing kept from the state.
    */
    static constexpr float passThroughCoeff = 1.0f;
    static constexpr float passThroughComplement = 0.0f;
    static_assert (passThroughComplement == 1.0f - passThroughCoeff, "the complement is 1 - coeff");

    /** One-pole coefficient, in [0, 1]. */
    float coeff = passThroughCoeff;

    /** 1 - coeff. */
    float complement = passThroughComplement;

    /** Low-pass output of each channel. */
    double state[2] = { 0.0, 0.0 };
};
