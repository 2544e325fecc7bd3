# The program's identity: the compiled-in context, the Windows resources and the packages
# are all made from these values and PROJECT_VERSION.
set(VELTARIN_PRODUCT_NAME "Вельтарин")
set(VELTARIN_EXECUTABLE_NAME "Veltarin")
set(VELTARIN_IDENTIFIER "ru.veltarin.desktop")
