#pragma once
// Small conversions the world views share between the simulation's frame
// (centimetres, Z up) and the view's frame (metres, Y up), and the quaternion
// helpers they turn parts with.
//
//   view_position({100, 200, 50})          -> (1, 0.5, 2)
//   view_yaw_radians(a)                    -> a turn of -a about view Y
//   view_slerp(a, b, t)                    -> shortest arc, nlerp when nearly equal
//
// Header only; glm alone.
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace gs_client {

inline constexpr float kViewDegToRad = 0.017453292f;

// A simulation position or vector (cm, Z up) in view metres (Y up).
inline glm::vec3 view_position(glm::vec3 cm) { return glm::vec3(cm.x, cm.z, cm.y) * 0.01f; }
// A simulation scale with its axes swapped as positions are.
inline glm::vec3 view_scale(glm::vec3 s) { return glm::vec3(s.x, s.z, s.y); }
// A simulation rotation (x, y, z, w) as (-x, -z, -y, w): the swap of Y and Z
// mirrors the frame, which flips the sense of every turn.
inline glm::quat view_rotation(glm::quat q) { return glm::quat(q.w, -q.x, -q.z, -q.y); }
// The rotation by `angle` radians about the view's Y axis.
inline glm::quat view_ry(float angle) {
    return glm::quat(std::cos(angle * 0.5f), 0.0f, std::sin(angle * 0.5f), 0.0f);
}
// A yaw about the simulation's Z axis, in radians, as a view rotation.
inline glm::quat view_yaw_radians(float yaw) {
    const float h = -yaw * 0.5f;
    return glm::quat(std::cos(h), 0.0f, std::sin(h), 0.0f);
}
// The same for a yaw in degrees (mechanisms and levers).
inline glm::quat view_yaw_degrees(float degrees) {
    const float h = degrees * -kViewDegToRad * 0.5f;
    return glm::quat(std::cos(h), 0.0f, std::sin(h), 0.0f);
}
// The rotation by `angle` radians about a unit axis.
inline glm::quat view_axis_angle(glm::vec3 axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return glm::quat(std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}

// `q` made unit length; the identity when it has no usable length.
inline glm::quat view_normalized(glm::quat q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quat(q.w / len, q.x / len, q.y / len, q.z / len);
}

// `v` made unit length; zero when it has no usable length.
inline glm::vec3 view_normalized_or_zero(glm::vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inv = 1.0f / len;
    if (!(inv > 0.0f) || !std::isfinite(inv)) return glm::vec3(0.0f);
    return v * inv;
}

// The shortest rotation that turns unit vector `from` onto unit vector `to`;
// half a turn about some axis across `from` when they are opposite.
inline glm::quat view_shortest_arc(glm::vec3 from, glm::vec3 to) {
    const float d = glm::dot(from, to);
    if (d < -1.0f + 2e-7f) {
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
        if (glm::dot(axis, axis) < 1e-12f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
        axis = glm::normalize(axis);
        return glm::quat(0.0f, axis.x, axis.y, axis.z);
    }
    const glm::vec3 c = glm::cross(from, to);
    return view_normalized(glm::quat(1.0f + d, c.x, c.y, c.z));
}

// Spherical interpolation from `a` to `b` by `t` over the shorter arc; a
// normalised linear one once the two are closer than a dot of 0.9999999,
// where the sine of the angle between them would divide by almost nothing.
inline glm::quat view_slerp(glm::quat a, glm::quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        b = glm::quat(-b.w, -b.x, -b.y, -b.z);
        d = -d;
    }
    if (d > 0.9999999f) {
        const glm::quat l(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                          a.z + (b.z - a.z) * t);
        return view_normalized(l);
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

// The first angle of the rotation's Y-X-Z Euler decomposition: its yaw about
// the view's Y axis.
inline float view_yaw_of(glm::quat q) {
    q = view_normalized(q);
    // Column 2 of the rotation matrix is R·(0, 0, 1) = (sin y cos x, -sin x, cos y cos x).
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return std::atan2(m02, m22);
}

// The eased blend (3 - 2b)·b².
inline float view_smoothstep(float b) { return (3.0f - 2.0f * b) * b * b; }

}  // namespace gs_client
