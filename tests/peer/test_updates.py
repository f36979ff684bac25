"""The desktop's update manifest the service serves: build numbers, the published build's manifest
on its own origin, a body published as it stands, and the paths it does not serve."""

import json
import unittest

import updates


class BuildNumbers(unittest.TestCase):
    def test_versions(self):
        for version, build in (("0.0.0", 0), ("9.1.0", 90100), ("4.0.21", 40021), ("12.99.99", 129999)):
            self.assertEqual(updates.build_number(version), build, version)

    def test_refused_forms(self):
        for version in ("", "9.1", "9.1.0.1", "9.100.0", "9.1.100", "a.b.c", "-1.0.0"):
            with self.assertRaises(ValueError, msg=version):
                updates.build_number(version)


class Manifest(unittest.TestCase):
    def setUp(self):
        self.served = updates.Updates("127.0.0.1")
        self.served.port = 8080

    def entry(self):
        status, content_type, body = self.served.answer(updates.MANIFEST_PATH)
        self.assertEqual((status, content_type), (200, "application/json"))
        return json.loads(body)["linux"]

    def test_nothing_published_names_build_0(self):
        self.assertEqual(self.entry()["buildVersion"], 0)

    def test_published_build_on_the_manifests_origin(self):
        self.assertEqual(self.served.publish("9.4.0", "Links open."), 90400)
        entry = self.entry()
        self.assertEqual((entry["buildVersion"], entry["versionString"]), (90400, "9.4.0"))
        self.assertEqual(entry["downloadUrl"], "http://127.0.0.1:8080/desktop/download")
        self.assertEqual(entry["changelogUrl"], "http://127.0.0.1:8080/desktop/changelog.txt")
        self.assertEqual(self.served.answer(updates.CHANGELOG_PATH)[2], "Links open.".encode("utf-8"))
        self.assertIn(b"9.4.0", self.served.answer(updates.DOWNLOAD_PATH)[2])

    def test_a_body_published_as_it_stands(self):
        self.served.publish("9.4.0", body="{not json")
        self.assertEqual(self.served.answer(updates.MANIFEST_PATH)[2], b"{not json")

    def test_a_refused_version_leaves_the_published_one(self):
        self.served.publish("9.4.0")
        with self.assertRaises(ValueError):
            self.served.publish("nine")
        self.assertEqual(self.entry()["buildVersion"], 90400)

    def test_other_paths(self):
        self.assertEqual(self.served.answer("/desktop/manifest.json/x")[0], 404)
        self.assertEqual(self.served.answer("/")[0], 404)


if __name__ == "__main__":
    unittest.main()
