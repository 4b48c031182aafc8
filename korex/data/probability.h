// Probability functions of the expression language. A missing argument gives
// a missing result; degrees of freedom are truncated toward zero.
#pragma once

namespace korex {

double normprob(double z);                     // standard normal distribution function
double invnorm(double p);                      // its inverse; missing outside (0,1)
double chiprob(double df, double x);           // upper tail of chi-squared
double tprob(double df, double t);             // two-tailed t probability
double fprob(double df1, double df2, double f);// upper tail of F

}  // namespace korex
