#!/usr/bin/env python3
"""The converter stops on rows outside the grammar and transcribes those inside it (run by ctest)."""

import unittest

import generate_conditions as g

GROUP = "== services ACC to CruiseControl: 1 lists, 1 rows ==\n"


def transcribe(line):
    transcriber = g.Transcriber()
    transcriber.read(GROUP + line + "\n")
    return transcriber


class Refused(unittest.TestCase):
    CASES = {
        "AndAndOrOnOneLevel": "| 0xA000 | `AWV_NOTIFICATIONS[type=1].value == 3` AND `AWV_NOTIFICATIONS[type=1].value == 4` "
                              "OR `AWV_NOTIFICATIONS[type=1].value == 5` |",
        "ThreeLevelsOfParentheses": "| 0xA000 | (((`AWV_NOTIFICATIONS[type=1].value == 3`))) |",
        "UnknownResource": "| 0xA000 | `AVW_NOTIFICATIONS[type=1].value == 3` |",
        "UnknownMember": "| 0xA000 | `AWV_NOTIFICATIONS[type=1].valu == 3` |",
        "KeyThatIsNotTheKeyMember": "| 0xA000 | `AWV_NOTIFICATIONS[value=1].value == 3` |",
        "FloatReferenceOfAnIntegerMember": "| 0xA000 | `AWV_NOTIFICATIONS[type=1].value == 3.0` |",
        "IntegerReferenceOfAFloatMember": "| 0xA000 | `ODOMETRY_SPEEDS[type=1].value > 6` |",
        "ReferenceBeyondEightBits": "| 0xA000 | `BASICNOTIFICATION_TRAILERNOTIFICATIONS[type=0].value == 256` |",
        "UnknownOperator": "| 0xA000 | `AWV_NOTIFICATIONS[type=1].value >= 3` |",
        "WordsNoNamedCodeStandsFor": "| 0xA000 | `AWV_NOTIFICATIONS[type=1].value == 3` AND (the moon is full) |",
        "SignalMissingOfAnotherService": "| 0xA000 | ((the ACC service is not available; or the first `AWV_NOTIFICATIONS` "
                                         "element whose `type` is 2 has no `value`; or `AWV_NOTIFICATIONS` has been "
                                         "received and holds no element whose `type` is 2) AND `clamp15OnFor(5000)`) |",
        "IdWithoutConditionSlot": "| 0xA001 | `AWV_NOTIFICATIONS[type=1].value == 3` |",
        "ListEntryWithoutConditionSlot": "- `AWV_NOTIFICATIONS` (1 condition): 0xA001.",
        "ReCheckOfANotificationWithoutParameters": "- `AWV_NOTIFICATIONS` (1 parameter re-check): param(0xA000, 0).",
        "UnknownLine": "* `AWV_NOTIFICATIONS`: 0xA000",
    }

    def test_each_row_outside_the_grammar_stops_the_converter(self):
        for name, line in self.CASES.items():
            with self.subTest(name):
                with self.assertRaises(g.RowError):
                    transcribe(line)


class Incomplete(unittest.TestCase):
    def test_a_slot_without_its_row_or_a_resource_without_its_list_stops_the_converter(self):
        with self.assertRaises(g.RowError):
            transcribe("| 0xA000 | `AWV_NOTIFICATIONS[type=1].value == 3` |").check_complete()


class Transcribed(unittest.TestCase):
    def test_parentheses_group_as_written(self):
        t = transcribe("| 0xA101 | (`PARKINGBRAKE_NOTIFICATIONS[type=1].value == 1` OR NOT "
                       "`PARKINGBRAKE_NOTIFICATIONS[type=3].value == 1`) AND `CLAMPCONTROL_CLAMPS[type=1].isSwitchedOn == true` |")
        kind, operands = t.rows[0xA101]["tree"]
        self.assertEqual("AND", kind)
        self.assertEqual("OR", operands[0][0])
        self.assertEqual("NOT", operands[0][1][1][0])
        self.assertEqual(["CLAMPCONTROL_CLAMPS", "PARKINGBRAKE_NOTIFICATIONS"], t.rows[0xA101]["reads"])

    def test_a_reference_takes_its_members_type(self):
        t = transcribe("| 0xA1DF | `ODOMETRY_SPEEDS[type=1].value > 6.0` AND `PARKINGBRAKE_NOTIFICATIONS[type=1].value < -1` |")
        self.assertEqual([6.0, -1], [atom["reference"] for atom in t.atoms])
        self.assertEqual([3, 2], [atom["op"] for atom in t.atoms])


if __name__ == "__main__":
    unittest.main()
