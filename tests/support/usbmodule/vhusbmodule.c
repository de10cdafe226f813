/* The test suite's USB module library: reports the version it was built with. */
const char* vhUsbModuleVersion(void) { return VH_USB_MODULE_VERSION; }
