#pragma once

namespace pelorus {

enum class TrayPicture { Normal, Error };

}  // namespace pelorus
