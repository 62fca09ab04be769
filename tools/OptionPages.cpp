// SPDX-License-Identifier: MIT
// Writes the companions' option tables into the pages that list the options: XScreenSaver's
// settings page and the companions' man pages. The build runs it on each page's template, whose
// line "@OPTIONS@" becomes the options' entries, sliders included, and "@SLIDER_SYNOPSIS@" the
// saver's synopsis of the sliders; the renderer's table of outputs, its page's line "@OUTPUTS@",
// comes along. Every page, the window's man page too, gets the release for "@VERSION@".
//   option-pages settings-page|saver-man|render-man|window-man TEMPLATE OUTPUT

#include "render/OutputFormats.h"
#include "render/RenderOptions.h"
#include "saver/SaverOptions.h"
#include "scene/OptionTable.h"
#include "scene/SceneSettings.h"
#include "base/Version.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const std::string OptionsPlaceholder = "@OPTIONS@";
const std::string VersionPlaceholder = "@VERSION@";
const std::string SynopsisPlaceholder = "@SLIDER_SYNOPSIS@";
const std::string OutputsPlaceholder = "@OUTPUTS@";

std::string Roff(const std::string& Text) {
    std::string Out;
    for (const char C : Text) Out += C == '-' ? std::string("\\-") : std::string(1, C);
    return Out;
}

// "Heat in hundredths, 0 to 1000."
std::string RangeSentence(const std::string& What, const TSliderSetting& Slider) {
    const std::string Unit = *Slider.Unit ? std::string(" in ") + Slider.Unit : "";
    return What + Unit + ", " + std::to_string(Slider.Min) + " to " + std::to_string(Slider.Max) + ".";
}

// The saver's page names the sliders as its settings page does; the renderer's as its --help does.
std::string ManSliders(bool Saver) {
    std::string Text;
    for (const TSliderSetting& Slider : SliderSettings) {
        Text += ".TP\n.BI " + Roff(Slider.Option) + " \" N\"\n";
        Text += RangeSentence(Saver ? Slider.Label : Slider.Help, Slider) + "\n";
    }
    return Text;
}

// An entry's head: ".B \-\-quiet", ".BI \-\-seed \" N\"", ".BR \-h \", \" \-\-help".
std::string ManHead(std::string_view Names, std::string_view Value) {
    const std::vector<std::string_view> Each = OptionNames(Names);
    if (Each.size() > 1) {
        std::string Text = ".BR";
        for (size_t I = 0; I < Each.size(); ++I) Text += (I == 0 ? " " : " \", \" ") + Roff(std::string(Each[I]));
        return Text;
    }
    if (Value.empty()) return ".B " + Roff(std::string(Names));
    return ".BI " + Roff(std::string(Names)) + " \" " + std::string(Value) + "\"";
}

template <class TTarget>
std::string ManOptions(std::span<const TOptionRow<TTarget>> Rows, bool Saver) {
    std::string Text;
    for (const TOptionRow<TTarget>& Row : Rows) {
        if (Row.Names.empty())
            Text += ManSliders(Saver);
        else
            Text += ".TP\n" + ManHead(Row.Names, Row.Value) + "\n" + std::string(Row.Manual) + "\n";
    }
    return Text;
}

// "[--count N] [--speed N] [--size N]", three to a line.
std::string Synopsis() {
    std::string Text;
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        Text += "[\\fB" + Roff(SliderSettings[I].Option) + "\\fR \\fIN\\fR]" + (I % 3 == 2 || I + 1 == SliderSettings.size() ? "\n" : " ");
    return Text;
}

// Each output's entry: its name, NAME in italics and the rest in bold, then its text.
std::string ManOutputs() {
    std::string Text;
    for (const TOutputFormat& Format : OutputFormats) {
        const std::string Usage(Format.Usage);
        const std::string Name = "NAME";
        const bool Named = Usage.starts_with(Name);
        Text += Named ? ".TP\n.IB NAME " : ".TP\n.B ";
        Text += Roff(Named ? Usage.substr(Name.size()) : Usage);
        Text += "\n";
        Text += Format.Manual;
        Text += "\n";
    }
    return Text;
}

// A slider at its lowest position is left off the command line, so the saved value stands.
std::string PageSlider(const TSliderSetting& Slider) {
    const std::string Id = std::string(Slider.Option).substr(2);
    const std::string Min = std::to_string(Slider.Min);
    return std::string("      <number id=\"") + Id + "\" type=\"slider\" arg=\"" + Slider.Option + " %\"\n"
           + "              _label=\"" + Slider.Label + "\" _low-label=\"" + Slider.LowLabel + "\" _high-label=\""
           + Slider.HighLabel + "\"\n" + "              low=\"" + Min + "\" high=\"" + std::to_string(Slider.Max)
           + "\" default=\"" + Min + "\"/>\n";
}

// Two columns of sliders.
std::string PageSliders() {
    const size_t Half = (SliderSettings.size() + 1) / 2;
    std::string Text = "  <hgroup>\n";
    for (size_t Column = 0; Column < 2; ++Column) {
        Text += "    <vgroup>\n";
        for (size_t I = Column * Half; I < std::min(SliderSettings.size(), (Column + 1) * Half); ++I)
            Text += PageSlider(SliderSettings[I]);
        Text += "    </vgroup>\n";
    }
    return Text + "  </hgroup>\n";
}

// The saver's options that have an entry on its settings page, a blank line between them.
std::string PageOptions() {
    std::string Text;
    for (const TOptionRow<TSaverCommand>& Row : SaverOptionRows()) {
        if (!Row.Names.empty() && Row.Page.empty()) continue;
        Text += (Text.empty() ? "" : "\n") + (Row.Names.empty() ? PageSliders() : std::string(Row.Page) + "\n");
    }
    return Text;
}

std::string Options(const std::string& Kind) {
    if (Kind == "settings-page") return PageOptions();
    if (Kind == "saver-man") return ManOptions(SaverOptionRows(), true);
    if (Kind == "render-man") return ManOptions(RenderOptionRows(), false);
    throw std::runtime_error("unknown page kind " + Kind);
}

// The line with the release in the place of "@VERSION@".
std::string WithVersion(std::string Line) {
    if (const size_t At = Line.find(VersionPlaceholder); At != std::string::npos)
        Line.replace(At, VersionPlaceholder.size(), TUMBLEWISP_VERSION);
    return Line;
}

void WritePage(const std::string& Kind, const std::string& Template, const std::string& Output) {
    std::ifstream In(Template);
    if (!In) throw std::runtime_error("cannot read " + Template);
    std::ostringstream Text;
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line == OptionsPlaceholder)
            Text << Options(Kind);
        else if (Line == SynopsisPlaceholder)
            Text << Synopsis();
        else if (Line == OutputsPlaceholder)
            Text << ManOutputs();
        else
            Text << WithVersion(Line) << "\n";
    }
    std::ofstream Out(Output);
    Out << Text.str();
    if (!Out.flush()) throw std::runtime_error("cannot write " + Output);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: option-pages settings-page|saver-man|render-man|window-man TEMPLATE OUTPUT\n";
        return 2;
    }
    try {
        WritePage(argv[1], argv[2], argv[3]);
    } catch (const std::exception& Error) {
        std::cerr << "option-pages: " << Error.what() << "\n";
        return 1;
    }
    return 0;
}
