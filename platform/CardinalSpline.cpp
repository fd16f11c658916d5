// Cardinal-spline curves: one Hermite segment per pair of neighbouring points, its tangents taken
// from the points on either side, sampled into straight pieces.
#include <algorithm>
#include <vector>

#include "platform/MacGdiplus.h"

namespace MacGdiplus {

using Gdiplus::PointF;

CCardinalSCurve::CCardinalSCurve(float tension) : m_tension(tension) { InitSamplePoints(); }

// The sample count must be in range before the loop, which also clears the end point at index
// m_sampleCount.
void CCardinalSCurve::InitSamplePoints() {
  // At least one piece, at most the 79 the sample array holds.
  m_sampleCount = std::clamp<int32_t>(m_sampleCount, 1, kMaxSamples);
  for (int i = 0; i <= m_sampleCount; ++i) m_samples[i] = PointF();
}

void CCardinalSCurve::SetSampleCount(int count) {
  m_sampleCount = count;
  InitSamplePoints();
}

// With bias 0 the tangent at y1 is (y2 - y0) * (1 - tension) / 2, and the one at y2 is likewise
// taken from y1 and y3. At mu 0 the result is y1, at mu 1 it is y2.
float CCardinalSCurve::HermiteInterpolate(double y0, double y1, double y2, double y3, double mu, double tension,
                                          double bias) {
  double m0 = (y1 - y0) * (1 + bias) * (1 - tension) / 2 + (y2 - y1) * (1 - bias) * (1 - tension) / 2;
  double m1 = (y2 - y1) * (1 + bias) * (1 - tension) / 2 + (y3 - y2) * (1 - bias) * (1 - tension) / 2;
  double mu2 = mu * mu, mu3 = mu2 * mu;
  double a0 = 2 * mu3 - 3 * mu2 + 1;
  double a1 = mu3 - 2 * mu2 + mu;
  double a2 = mu3 - mu2;
  double a3 = -2 * mu3 + 3 * mu2;
  return float(a0 * y1 + a1 * m0 + a2 * m1 + a3 * y2);
}

PointF CCardinalSCurve::Cardinal(float t, const PointF& p0, const PointF& p1, const PointF& p2,
                                 const PointF& p3) const {
  // The member runs the other way from the parameter: m_tension 1 gives 0 and the longest
  // tangents, 0.5 gives 0.25 and tangents of 0.375 * (p2 - p0).
  double tension = (1.0 - m_tension) / 2;
  return PointF(HermiteInterpolate(p0.x, p1.x, p2.x, p3.x, t, tension, 0),
                HermiteInterpolate(p0.y, p1.y, p2.y, p3.y, t, tension, 0));
}

void CCardinalSCurve::GenerateSamplePoint() {
  int n = m_sampleCount;
  float step = 1.0f / float(n);
  float t = 0;
  for (int i = 0; i < n; ++i) {
    m_samples[i] = Cardinal(t, m_control[0], m_control[1], m_control[2], m_control[3]);
    t += step;
  }
  // Set directly because adding up float steps may miss 1; the next segment starts at exactly this
  // point.
  m_samples[n] = m_control[2];
}

// For points A, B, C the second curve starts as A, A, B, B. Adding C turns it into A, A, B, C and
// samples it again, and the third curve becomes A, B, C, C.
void CCardinalSCurve::AddJoint(CCardinalSCurve* previous, const PointF& point) {
  if (!previous) {
    for (PointF& p : m_control) p = point;
    m_first = true;
    return;
  }
  if (previous->m_first) {
    m_control[0] = previous->m_control[0];
    m_control[1] = previous->m_control[1];
  } else {
    previous->m_control[3] = point;
    previous->GenerateSamplePoint();
    m_control[0] = previous->m_control[1];
    m_control[1] = previous->m_control[2];
  }
  m_control[2] = point;
  m_control[3] = point;
  GenerateSamplePoint();
}

void DrawPointsAsCSplines(const PointF* points, int count, GraphicsPath* path, float tension) {
  if (!points || !path || count < 1) return;
  std::vector<CCardinalSCurve> curves;
  curves.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    CCardinalSCurve curve(tension);
    // The previous curve is changed in place inside the vector, so it must be stored before the
    // next joint is added.
    curve.AddJoint(i == 0 ? nullptr : &curves.back(), points[i]);
    curves.push_back(curve);
  }
  for (const CCardinalSCurve& curve : curves) {
    // The first curve is a lone point without a segment, so a count of 1 adds nothing to the path.
    if (curve.IsFirst()) continue;
    for (int j = 0; j < curve.GetSampleCount(); ++j) {
      path->MoveToPoint(curve.Sample(j).x, curve.Sample(j).y);
      path->AddLine(curve.Sample(j + 1).x, curve.Sample(j + 1).y);
    }
  }
}

}  // namespace MacGdiplus
