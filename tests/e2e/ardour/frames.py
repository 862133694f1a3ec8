# gdb script: the crashed thread's stack, one frame a line with the file its code
# comes from, so a frame in the plug-in shows by its bundle's path whether or not
# the binary has symbols. Prints nothing when there is no stack (a clean exit).
import gdb

try:
    frame = gdb.newest_frame()
except gdb.error:
    frame = None

depth = 0
while frame is not None and depth < 60:
    pc = frame.pc()
    where = gdb.solib_name(pc) or gdb.current_progspace().filename
    print("frame %d: %s in %s" % (depth, frame.name() or "??", where))
    try:
        frame = frame.older()
    except gdb.error:
        break
    depth += 1
