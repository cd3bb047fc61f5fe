// SPDX-License-Identifier: MIT
#include "fitting/fit_texts.h"

namespace tolvex::fitting {

namespace {

// Turns the outcome codes of a fit, and of a single point's transformation, into English or German
// sentences. describeFailure chooses its sentence by the failure's problem and fills in the
// point's ID, the model's name and the counts the failure carries. pointStatusText has one
// sentence of its own and takes its other texts from errorMessage. In their own sentences both
// treat a language other than German as English, and neither keeps any state.
bool german(MessageLanguage language) { return language == MessageLanguage::german; }

// The name includes its article because it is set into the middle of a sentence. The German
// feminine "eine" reads the same as subject and as object, so one form fits both "... hat 4
// Parameter" and "bestimmen ... nicht". A model other than the similarity is named as affine.
std::string transformationName(FitModel model, bool de) {
    if (model == FitModel::similarity)
        return de ? "eine \xC3\x84hnlichkeitstransformation" : "a similarity transformation";
    return de ? "eine Affintransformation" : "an affine transformation";
}

// An index beyond the list gives an empty ID instead of a read out of bounds, so describeFailure
// can look the ID up before it knows whether the problem concerns a point at all.
std::string idOf(const FitFailure &failure, const std::vector<IdenticalPoint> &points) {
    return failure.point < points.size() ? points[failure.point].id : std::string();
}

std::string number(std::size_t value) { return std::to_string(value); }

}  // namespace

std::string describeFailure(const FitFailure &failure, FitModel model,
                            const std::vector<IdenticalPoint> &points, MessageLanguage language) {
    const bool de = german(language);
    const std::string id = idOf(failure, points);
    const std::string parameters = number(parameterCount(model));
    // A point brings two coordinates, and the fit needs more of them than it has parameters. The
    // similarity's 4 parameters (a, b, tx, ty) are just met by 2 points, so 3 are needed; the
    // affine's 6 are just met by 3 points, so 4 are needed.
    const std::string fewest = model == FitModel::similarity ? "3" : "4";
    switch (failure.problem) {
    case FitProblem::none: return {};
    case FitProblem::emptyId:
        // With no ID to show, the point is named by its position counted from one: index 0 reads
        // as point 1.
        return de ? "der " + number(failure.point + 1) + ". Punkt hat keine Punktnummer"
                  : "point " + number(failure.point + 1) + " has no ID";
    case FitProblem::duplicateId:
        return de ? "die Punktnummer " + id + " kommt zweimal vor"
                  : "the point ID " + id + " occurs twice";
    case FitProblem::notFinite:
        return de ? "Punkt " + id + ": eine Koordinate ist keine endliche Zahl"
                  : "point " + id + ": a coordinate is not a finite number";
    case FitProblem::badWeight:
        return de ? "Punkt " + id + ": ein Gewicht ist keine positive Zahl"
                  : "point " + id + ": a weight is not a positive number";
    case FitProblem::badThreshold:
        return de ? "die Schwelle der normierten Verbesserungen muss eine positive Zahl sein"
                  : "the threshold of the normalised residuals must be a positive number";
    case FitProblem::tooFewObservations:
        // The count given is of coordinates, not points, since a point can take part on one axis
        // alone.
        return de ? "zu wenige identische Punkte: " + transformationName(model, true) + " hat " +
                        parameters + " Parameter und braucht mehr Beobachtungen, mindestens " +
                        fewest + " Punkte; es nehmen " + number(failure.observations) +
                        " Koordinaten teil"
                  : "too few identical points: " + transformationName(model, false) + " has " +
                        parameters + " parameters and needs more observations than that, " +
                        fewest + " points at least; " + number(failure.observations) +
                        " coordinates take part";
    case FitProblem::coincidentPoints:
        return de ? "die identischen Punkte liegen alle an einer Stelle: " +
                        transformationName(model, true) + " braucht verschiedene Punkte"
                  : "the identical points all lie on one place: " +
                        transformationName(model, false) + " needs points apart";
    case FitProblem::collinearPoints:
        return de ? "die identischen Punkte liegen auf einer Geraden: " +
                        transformationName(model, true) +
                        " braucht sie in beiden Richtungen verteilt"
                  : "the identical points lie on one line: " + transformationName(model, false) +
                        " needs them spread in both directions";
    case FitProblem::undetermined:
        return de ? "die teilnehmenden Koordinaten bestimmen " + transformationName(model, true) +
                        " nicht"
                  : "the coordinates taking part do not determine " +
                        transformationName(model, false);
    case FitProblem::robustLeavesTooFew:
        return de ? "die robuste Suche verwirft " + number(failure.rejected) +
                        " Punkte und l\xC3\xA4sst " + number(failure.observations) +
                        " Koordinaten, zu wenige f\xC3\xBCr " + transformationName(model, true)
                  : "the robust search rejects " + number(failure.rejected) + " points and leaves " +
                        number(failure.observations) + " coordinates, too few for " +
                        transformationName(model, false);
    }
    // The switch has no default, so a problem that is none of the listed ones ends here with the
    // same empty text as FitProblem::none.
    return {};
}

std::string pointStatusText(uint16_t status, MessageLanguage language) {
    // PointStatus has uint16_t as its underlying type, so any status converts; a number that is no
    // enumerator matches no case and goes to errorMessage unchanged.
    switch (static_cast<PointStatus>(status)) {
    case PointStatus::transformed: return errorMessage(0, language);
    // The point statuses and the message numbers are separate series: notFinite is 1 as a status
    // but asks for message 6, so a status listed here must not be handed on as it is.
    case PointStatus::notFinite: return errorMessage(6, language);
    case PointStatus::outsideArea:
        // The "ten times" in both texts repeats areaFactor in words and has to change with it. The
        // German literal is split after \x9F because the "e" that follows is a hexadecimal digit
        // and would otherwise be read as part of the escape.
        return german(language)
                   ? "au\xC3\x9F" "erhalb des Bereichs der Transformation: mehr als zehnmal so weit "
                     "vom Schwerpunkt der identischen Punkte wie der entfernteste von ihnen"
                   : "outside the fitted area: more than ten times as far from the identical "
                     "points' centroid as the farthest of them";
    }
    return errorMessage(status, language);
}

}  // namespace tolvex::fitting
