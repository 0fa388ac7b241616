#!/usr/bin/python3
"""Writes the workbooks the import reader's tests read, with the libraries
real spreadsheets come from. Run with Debian's own python3 (it has
python3-xlsxwriter and python3-openpyxl; another python3 on PATH may not):

    /usr/bin/python3 make_workbooks.py            # the checked-in files, here
    /usr/bin/python3 make_workbooks.py rows N OUT # N numbered data rows
    /usr/bin/python3 make_workbooks.py numbers OUT # numbers from 10^15 up
"""

import datetime
import os
import sys

import openpyxl
import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))


def xlsxwriter_book(path):
    # Shared strings, a chart sheet before the data sheet, data from C3,
    # formulas with cached results (an error among them).
    book = xlsxwriter.Workbook(path)
    chart_sheet = book.add_chartsheet("Graphique")
    sheet = book.add_worksheet("Tarifs")
    chart = book.add_chart({"type": "column"})
    chart.add_series({"values": "=Tarifs!$D$4:$D$6"})
    chart_sheet.set_chart(chart)

    sheet.write_row("C3", ["Réf", "Prix", "Actif", "Err"])
    sheet.write_number("C4", 12.0)
    sheet.write_number("D4", 1)
    sheet.write_formula("E4", "=NA()", None, "#N/A")
    sheet.write_number("F4", 1e15)

    sheet.write_string("C5", "MUG-001")
    sheet.write_number("D5", 12.5)
    sheet.write_boolean("E5", True)
    sheet.write_formula("F5", "=1/0", None, "#DIV/0!")

    # Row 6 only holds spaces: a blank row, left out.
    sheet.write_string("D6", "   ")

    sheet.write_string("C7", "  Crème brûlée œ € ")
    sheet.write_number("D7", 0.1)
    sheet.write_boolean("E7", False)
    # A text that looks like an escape, and a control character.
    sheet.write_string("F7", "a_x0041_b\x01c")

    sheet.write_formula("C8", '="TS-"&"ETE"', None, "TS-ETE")
    sheet.write_number("D8", -3)
    sheet.write_datetime("E8", datetime.datetime(2024, 3, 1, 12, 0), book.add_format({"num_format": "dd/mm/yyyy"}))
    sheet.write_number("F8", 123456789.125)
    book.close()


def openpyxl_book(path, iso_dates):
    # Inline strings; dates as serial numbers, or as ISO 8601 text.
    book = openpyxl.Workbook()
    book.iso_dates = iso_dates
    sheet = book.active
    sheet.title = "Clients"
    sheet.append(["E-mail", "Groupes", "Inscrit le", "Solde"])
    sheet.append(["jean.dupont@example.fr", "VIP « Or » | 3", datetime.datetime(2024, 3, 1, 12, 0), -0.0])
    sheet.append([None, None, None, None])
    sheet.append(["  marie@example.fr\u00a0", "", datetime.date(1999, 12, 31), 2.5e-7])
    sheet.append(["x", "y", datetime.time(18, 0), 1e16])
    book.save(path)


def numbered_rows(count, path):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Produits")
    sheet.append(["Référence", "Stock"])
    for i in range(count):
        sheet.append(["R%d" % i, i % 100])
    book.save(path)


def large_numbers(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["A", "B", "C", "D", "E"])
    sheet.append([1.23456789012345e18, 1e15 + 0.5, -2.0**70, 1.5e300, 123456789012345680.0])
    book.save(path)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "rows":
        numbered_rows(int(sys.argv[2]), sys.argv[3])
        return
    if len(sys.argv) == 3 and sys.argv[1] == "numbers":
        large_numbers(sys.argv[2])
        return
    xlsxwriter_book(os.path.join(HERE, "xlsxwriter.xlsx"))
    openpyxl_book(os.path.join(HERE, "openpyxl.xlsx"), iso_dates=False)
    openpyxl_book(os.path.join(HERE, "openpyxl-iso-dates.xlsx"), iso_dates=True)


if __name__ == "__main__":
    main()
