#!/usr/bin/python3
"""The portable zip holds exactly four items: the app, the VST3 bundle, the licence and
the read-me, the first three equal to the build's (and the repository's LICENSE), the
read-me with Windows line ends, naming each item and the folder the bundle goes in.

  portable_zip.py ZIP WORK_DIR PRODUCT APP.exe BUNDLE LICENSE

WORK_DIR gets the zip's contents, unpacked. Prints what it read, then a PASS or FAIL line
for each thing it checks; exits 0 when all hold, 1 otherwise, and 2 on bad usage.
"""
import os
import shutil
import sys
import zipfile

from wine_session import CheckFailed, Installed, run_check, same_file, sorted_c, tree_differences


def portable_zip(verdict, zip_path, work, product, app, bundle, license):
    if not os.path.isfile(zip_path):
        raise CheckFailed("no %s: scripts/windows/build.sh makes it" % zip_path)
    shutil.rmtree(work, ignore_errors=True)
    unpacked = os.path.join(work, "unpacked")
    os.makedirs(unpacked)
    try:
        with zipfile.ZipFile(zip_path) as archive:
            # Every entry read and its CRC checked, then all unpacked.
            damaged = archive.testzip()
            verdict.require(damaged is None, "every entry of the zip reads back with its CRC",
                            "%s in the zip is damaged (its CRC differs)" % damaged)
            archive.extractall(unpacked)
    except zipfile.BadZipFile as error:
        raise CheckFailed("%s is no zip: %s" % (zip_path, error)) from None

    items = sorted_c(os.listdir(unpacked))
    print("items: %s" % " ".join(items))
    expected = sorted_c([product + ".exe", product + ".vst3", "LICENSE.txt", "README.txt"])
    verdict.require(items == expected, "the zip holds %s" % " ".join(items),
                    "the zip holds %s, not %s" % (" ".join(items), " ".join(expected)))

    verdict.expect(same_file(app, os.path.join(unpacked, product + ".exe")), "%s.exe is the build's" % product,
                   "%s.exe is not the build's" % product)
    differences = tree_differences(bundle, os.path.join(unpacked, product + ".vst3"))
    for difference in differences:
        print(difference)
    verdict.expect(not differences, "%s.vst3 is the build's bundle" % product,
                   "%s.vst3 is not the build's bundle" % product)
    verdict.expect(same_file(license, os.path.join(unpacked, "LICENSE.txt")), "LICENSE.txt is the repository's LICENSE",
                   "LICENSE.txt is not the repository's LICENSE")

    with open(os.path.join(unpacked, "README.txt"), "rb") as f:
        readme = f.read()
    lines = readme.split(b"\n")
    if lines[-1] == b"":
        lines.pop()  # after the last line end
    ends = readme.count(b"\n")
    crlf = sum(1 for line in lines if line.endswith(b"\r"))
    verdict.expect(crlf == ends, "README.txt: all %d lines end in CR LF" % ends,
                   "README.txt: %d of %d lines end in CR LF" % (crlf, ends))
    # Each item, and the folder the bundle goes in (where the setup program puts it too).
    for name in (product + ".exe", product + ".vst3", "LICENSE.txt", Installed(product).vst3_folder + "\\"):
        verdict.expect(name.encode() in readme, "README.txt mentions %s" % name,
                       "README.txt does not mention %s" % name)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, portable_zip, 6))
