// Anchor of the simulator library; the cable and chip models live beside it.
namespace pravix::sim {
int SimLibraryAnchor() { return 0; }
}  // namespace pravix::sim
