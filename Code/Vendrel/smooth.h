// Integer Gaussian smoothing of profiles and of the 32 x 32 edge-feature images.
//
// A smoothing kernel lists int taps from the centre outward and ends with 0; the centre plus
// twice the other taps is exactly 2048. The kernels are sampled Gaussians named after their
// standard deviation (the decimal point written p).
#pragma once

extern const int smoothingkernel0p522137[];
extern const int smoothingkernel0p677128[];
extern const int smoothingkernel0p878126[];
extern const int smoothingkernel1p044274[];
extern const int smoothingkernel1p138789[];
extern const int smoothingkernel1p241858[];
extern const int smoothingkernel1p354256[];
extern const int smoothingkernel1p476826[];
extern const int smoothingkernel1p610490[];
extern const int smoothingkernel1p756252[];
extern const int smoothingkernel1p915207[];
extern const int smoothingkernel2p088548[];
extern const int smoothingkernel2p277577[];
extern const int smoothingkernel2p483716[];
extern const int smoothingkernel2p708511[];
extern const int smoothingkernel2p953652[];
extern const int smoothingkernel3p220981[];
extern const int smoothingkernel3p512504[];
extern const int smoothingkernel3p830413[];
extern const int smoothingkernel4p177095[];
extern const int smoothingkernel4p555155[];
extern const int smoothingkernel4p967431[];
extern const int smoothingkernel5p417022[];
extern const int smoothingkernel5p907305[];
extern const int smoothingkernel6p441961[];
extern const int smoothingkernel7p025009[];
extern const int smoothingkernel7p660826[];

// The kernel for a scale s (in array steps), in eighths of an octave from 0.522 to 7.661.
const int* kernelfromscale(double s);

// Smooth values[0..n-1] in place with a Gaussian of the given scale, treating values outside the
// array as 0 (zeroed) or as mirrored. Scales up to 8 use one kernel; larger scales (below 256)
// are built from [1 2 1] passes and one sparse kernel; a scale of 256 or more breaks an engine
// check.
void smooth_scaled_zeroed(int* values, int n, double scale);
void smooth_scaled_mirrored(int* values, int n, double scale);

// The two methods by themselves: scalesmooth takes scales up to 8, largescalesmooth scales
// strictly between 8 and 256 (others break an engine check).
void scalesmooth(int* values, int n, double scale, bool mirrored);
void largescalesmooth(int* values, int n, double scale, bool mirrored);

// Scales the values down by the smallest power of two s that brings every magnitude to at most
// 0xFFFFF (rounding with idiv); returns s.
int reducearrayto2e20(int* values, int n);

// Adds a Gaussian bump of total amount * 1024 centred on index.
void smooth_addbump(int* values, int n, int amount, int index, double scale);

// In-place [1 2 1] / 4 with 0 outside.
void smooth_1_2_1(int* values, int n);

// dst (32 x 32 ints) = the [1 4 5 4 1] x [1 4 5 4 1] weighted sums (not divided) of src, a
// 32 x 32 byte image packed four pixels to a word, eight words per row (pixel x of a row is
// byte x % 4, counted from the low end, of word x / 4). Rows 0 and 31 of dst are not written.
// Every source pixel must be at most 17.
void smoo3232_5x5(int* dst, const unsigned int* src);
