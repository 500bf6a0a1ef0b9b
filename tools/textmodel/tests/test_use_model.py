#!/usr/bin/python3
"""A kept model folder is selectable: span_model.py use writes a resources folder whose TextModel is
that folder and whose other entries are the repository's resources; a folder without a manifest is
refused and nothing is written."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.normpath(os.path.join(TOOLS, "..", "..", "resources"))
KEPT = os.path.join(RESOURCES, "TextModels", "calverin-student-5")


class UseModel(unittest.TestCase):
    def use(self, model, root):
        return subprocess.run([sys.executable, os.path.join(TOOLS, "span_model.py"), "use", model, root],
                              capture_output=True, text=True)

    def test_the_kept_student_becomes_the_text_model_of_a_resources_folder(self):
        with tempfile.TemporaryDirectory() as d:
            root = os.path.join(d, "res")
            self.assertEqual(self.use(KEPT, root).returncode, 0)
            self.assertEqual(os.path.realpath(os.path.join(root, "TextModel")), os.path.realpath(KEPT))
            self.assertTrue(os.path.exists(os.path.join(root, "TextModel", "manifest.json")))
            self.assertEqual(os.path.realpath(os.path.join(root, "Vocabulary")),
                             os.path.realpath(os.path.join(RESOURCES, "Vocabulary")))

    def test_a_folder_without_a_model_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            root = os.path.join(d, "res")
            run = self.use(d, root)
            self.assertEqual(run.returncode, 2)
            self.assertFalse(os.path.exists(root))


if __name__ == "__main__":
    unittest.main()
