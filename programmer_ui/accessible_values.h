#pragma once

namespace pravix {

// Screen readers learn a control's state from its value text. The progress bar and
// the hex views draw theirs: this tells it them ("37% (0BD0/1FFF)", "8192字节, 地址
// 0000 = FF"). Once per program; later calls do nothing.
void InstallAccessibleValues();

}  // namespace pravix
