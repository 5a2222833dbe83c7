// Every download observer added (app/download_observer.h) as one: each call goes to each of
// them in the order they were added.
#pragma once

#include "app/download_observer.h"

namespace quellora {

/// The fan-out over the observers added; does nothing when there are none.
DownloadObserver& DownloadObservers();

}  // namespace quellora
