#pragma once

// Who made the program and where to reach them. The welcome panel, the About
// window and the HTML page all read these, so each is set only here.

namespace resources {

inline constexpr char kProductName[] = "Jotterly";
inline constexpr char kAuthorName[] = "Orvane";
inline constexpr char kContactAddress[] = "orvane@example.org";
inline constexpr char kWebAddress[] = "https://jotterly.example.org/";

}  // namespace resources
